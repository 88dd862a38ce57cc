// The viewer's steps as node runs them from web/viewer_steps.js: each input
// from one state to the next, what a drag turns, the frame size a box wants,
// the zoom's limit, and the order frames load in.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { ovixSteps } = require(path.join(__dirname, "../../../web/viewer_steps.js"));

// ovix's movie of 24 x 3 views: pan wraps, both controls reversed; frames
// of 1920, 1280, 960 and 480 pixels.
function settings(changes = {}) {
  return Object.assign({
    width: 1920, height: 1440, columns: 24, rows: 3, start: { column: 0, row: 1 },
    wrapPan: true, wrapTilt: false, reverseH: true, reverseV: true, swap: false,
    panStep: 15, tiltStep: 180, dragDegrees: 270, zoom: null, autoplay: false, palindrome: false,
    viewsPerSecond: 8, defaultState: 0, mouseDownState: 0,
    sizes: [{ width: 1920 }, { width: 1280 }, { width: 960 }, { width: 480 }],
  }, changes);
}

// A state in a box of w x h CSS pixels at `dpr` device pixels each.
function boxed(steps, w, h, dpr = 1) { return steps.resize(steps.start, w, h, dpr); }

test("the API's column and row: finite numbers only, rounded, wrapping the pan and stopping the tilt", () => {
  const steps = ovixSteps(settings());
  const cases = [
    // [value given, whole view or null]
    [undefined, null], ["abc", null], ["3", null], [NaN, null], [Infinity, null], [-Infinity, null],
    [null, null], [{}, null], [2.5, 3], [2.49, 2], [-0.6, -1], [7, 7],
  ];
  for (const [value, whole] of cases) assert.equal(steps.wholeView(value), whole, String(value));
  const s = steps.start;
  const goes = [
    // [column, row, column shown, row shown]
    [25, null, 1, 1], [-1, null, 23, 1], [null, 5, 0, 2], [null, -2, 0, 0], [3, 2, 3, 2],
  ];
  for (const [column, row, c, r] of goes) {
    const next = steps.goTo(s, column, row);
    assert.deepEqual([next.column, next.row], [c, r], `${column}, ${row}`);
  }
});

test("keys keep the movie's reversed bits; the drag's pan follows the site's choice, the tilt the movie's", () => {
  const cases = [
    // [drag reversal the site chose, columns a drag to the right turns]
    [undefined, -2], [true, -2], [false, 2],
  ];
  for (const [dragReverseH, columns] of cases) {
    const steps = ovixSteps(settings({ dragReverseH }));
    const s = boxed(steps, 270, 200);  // one degree a pixel: 15 pixels a column
    assert.equal(steps.key(s, "ArrowRight").column, 23, "Right: the movie's reversed control");
    assert.equal(steps.key(s, "ArrowUp").row, 2, "Up: the movie's reversed control");
    const dragged = steps.drag(steps.press(s), 30, 0);
    assert.equal((dragged.column - s.column + 24) % 24, (columns + 24) % 24, `dragReverseH ${dragReverseH}`);
    // Up by 200 pixels: 270 degrees, one row and a half; reversed, a higher row.
    assert.equal(steps.drag(steps.press(s), 0, -200).row, 2);
  }
});

test("a drag's fractions add up; a release ends where the screen is and coasts only when motion is welcome", () => {
  const steps = ovixSteps(settings());
  let s = steps.press(boxed(steps, 270, 200));
  for (let i = 0; i < 2; i++) s = steps.drag(s, -7.5, 0);  // 15 pixels in two moves
  assert.equal(s.column, 1);
  const shown = { row: 1, column: 0 };  // the frame of column 1 is not in yet
  const still = steps.release(s, 0, 0, shown);
  assert.deepEqual([still.column, still.row, still.held], [0, 1, false], "no turn after the finger lifted");
  const flick = steps.release(s, 0.5, 0, null);
  assert.ok(steps.tick(flick, 100).column !== s.column, "a flick coasts on");
  const calm = ovixSteps(settings(), { calm: true });
  const calmFlick = calm.release(calm.press(boxed(calm, 270, 200)), 0.5, 0, null);
  assert.deepEqual([calmFlick.vx, calmFlick.vy], [0, 0], "reduced motion: no coast");
  assert.equal(calm.start.playing, false);
});

test("the size wanted: the smallest at least the picture's device width / 1.25, density at most 2, zoom included", () => {
  const steps = ovixSteps(settings({ zoom: { min: 10, max: 120, start: 120 } }));
  const cases = [
    // [box width, height, device pixels per CSS pixel, size wanted]
    [358, 269, 3, 960],   // a phone: 716 device pixels, 573 wanted
    [1306, 980, 1, 1280], // 1045 wanted: not the 1920 frames
    [500, 375, 1, 480],   // 400
    [700, 525, 1, 960],   // 560
    [1700, 1275, 1, 1920], // 1360
    [3000, 2250, 1, 1920], // the largest is all there is
  ];
  for (const [w, h, dpr, width] of cases) {
    assert.equal(steps.wanted(boxed(steps, w, h, dpr)), settings().sizes.findIndex((z) => z.width === width),
      `${w} at ${dpr}`);
  }
  // Zoomed in 4 x in a box of 920: 2944 device pixels want the largest.
  const s = steps.zoomTo(boxed(steps, 920, 690), 30);
  assert.equal(steps.scale(s), 4);
  assert.equal(settings().sizes[steps.wanted(s)].width, 1920);
});

test("the coarse pass: at least half the wanted width and 320 pixels, never above the wanted size", () => {
  const steps = ovixSteps(settings());
  const cases = [
    // [wanted width, coarse width]
    [1920, 960], [1280, 960], [960, 480], [480, 480],
  ];
  const sizes = settings().sizes;
  for (const [wanted, coarse] of cases) {
    const k = sizes.findIndex((z) => z.width === wanted);
    assert.equal(sizes[steps.coarse(k)].width, coarse, `${wanted}`);
  }
  const small = ovixSteps(settings({ sizes: [{ width: 640 }, { width: 320 }] }));
  assert.equal(small.coarse(0), 1);
  const tiny = ovixSteps(settings({ sizes: [{ width: 400 }, { width: 200 }] }));
  assert.equal(tiny.coarse(0), 0, "nothing under 320 pixels");
});

test("zoom stops at the movie's closest field of view or where the largest frame is drawn twice enlarged", () => {
  const cases = [
    // [box width, device pixels per CSS pixel, closest field of view]
    [400, 1, 20],    // the movie's 6 x comes first: 2400 < 3840 device pixels
    [960, 1, 30],    // twice 1920 is 3840 device pixels: 4 x
    [960, 2, 60],    // 1920 device pixels already: 2 x
    [4000, 1, 120],  // the frame is already enlarged: no zoom at all
  ];
  for (const [w, dpr, fov] of cases) {
    const steps = ovixSteps(settings({ zoom: { min: 20, max: 120, start: 120 } }));
    const s = boxed(steps, w, w * 0.75, dpr);
    assert.equal(steps.closest(s), fov, `${w} at ${dpr}`);
    assert.equal(steps.wheel(s, -100000).fov, fov, "the wheel stops there");
  }
});

test("the start row loads coarse to fine from the start column; a zoom's row nearest first", () => {
  const steps = ovixSteps(settings());
  const order = steps.rowOrder([1], 1, 0, 1, 0).map((v) => v % 24);
  assert.deepEqual(order.slice(0, 6), [0, 8, 16, 4, 20, 12]);
  assert.equal(new Set(order).size, 24);
  const half = ovixSteps(settings({ wrapPan: false, columns: 5 }));
  assert.deepEqual(half.rowOrder([0], 0, 4, 0, 0), [4, 0, 2, 3, 1], "an arc does not wrap");
  assert.deepEqual(steps.nearOrder(1, 23, 0).slice(0, 5).map((v) => v % 24), [23, 0, 22, 1, 21]);
  // A frame that failed is tried at the nearest smaller size, then the larger.
  assert.deepEqual(steps.fallbacks(1), [2, 0, 3]);
  assert.deepEqual(steps.fallbacks(3), [2, 1, 0]);
});

test("auto-rotation plays at the view rate, palindromes at the ends, and any key stops it", () => {
  const steps = ovixSteps(settings({ autoplay: true, palindrome: true, wrapPan: false, columns: 4, start: { column: 2, row: 0 } }));
  let s = steps.start;
  assert.equal(s.playing, true);
  s = steps.tick(s, 250);  // 8 views a second: two views
  assert.equal(s.column, 2, "to 3, then back to 2 from the end");
  assert.equal(steps.key(s, "ArrowDown").playing, false);
});
