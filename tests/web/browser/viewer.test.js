// The exported page in headless Chromium: what it shows first, how keys,
// drags, touch, the wheel and the timer move it, and that it asks for nothing
// outside its own directory. Frames of rows other than the start row load once
// the viewer is tilted, so steps to them wait until the viewer shows them.
"use strict";
const { test, describe, before, after } = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const fs = require("node:fs");
const t = require("./support");

let browser, work;
before(async () => ({ browser, work } = await t.openBrowser("viewer")));
after(() => t.closeBrowser(browser, work));

// ovix's own movie of the sample object: 24 columns, 3 rows, 320 x 240; pan
// wraps, tilt stops, both directions reversed.
function ovixMovie() {
  const dir = path.join(work, "object");
  if (!fs.existsSync(path.join(dir, "output.mov"))) {
    t.runOk(t.programs.renderSample, [dir]);
    t.runOk(t.programs.ovix, [dir, "3"], "");
  }
  return path.join(dir, "output.mov");
}

function site(name, movie, options) {
  const outDir = path.join(work, name);
  const settings = t.exportSite(movie, outDir, options);
  const frames = t.decodeFrames(movie, settings.width, settings.height);
  return { outDir, settings, frames, url: "file://" + path.join(outDir, "index.html") };
}

const view = (s, row, column) => row * s.settings.columns + column;

// The movies of other writers: libquicktime's and a QTVR 1.0 movie.
function fixture(name) {
  const dir = path.join(work, "fixtures");
  if (!fs.existsSync(path.join(dir, name))) t.runOk(t.programs.fixtures, [dir]);
  return path.join(dir, name);
}

// Asserts that every request stayed inside the site and nothing went wrong.
function assertClean(page, s) {
  const root = "file://" + path.join(s.outDir, path.sep);
  for (const url of page.record.requests) assert.ok(url.startsWith(root), `request outside the site: ${url}`);
  assert.deepEqual(page.record.errors, []);
}

// Presses each key of `steps` in turn and checks the view it shows.
async function walk(page, s, steps) {
  await page.focus("ovix-viewer");
  for (const [key, row, column] of steps) {
    await page.keyboard.press(key);
    await t.waitView(page, row, column);
    await t.assertShows(page, s.frames, view(s, row, column), `${key} to row ${row}, column ${column}`);
    const { columns, rows } = s.settings;
    assert.equal(await t.whereText(page), `column ${column + 1} of ${columns}, row ${row + 1} of ${rows}`);
  }
}

async function swipe(page, from, to, { touch = false } = {}) {
  const device = touch ? page.touchscreen : page.mouse;
  const steps = 10;
  if (touch) await device.touchStart(from.x, from.y);
  else await device.move(from.x, from.y), await device.down();
  for (let i = 1; i <= steps; i++) {
    const x = from.x + (to.x - from.x) * i / steps, y = from.y + (to.y - from.y) * i / steps;
    if (touch) await device.touchMove(x, y);
    else await device.move(x, y);
  }
  await new Promise((r) => setTimeout(r, 150));  // held still: no fling
  if (touch) await device.touchEnd();
  else await device.up();
}

async function centre(page) {
  const box = await (await t.part(page, "canvas")).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2, box };
}

describe("ovix movie", () => {
  let s;
  before(() => { s = site("ovix", ovixMovie()); });

  test("starts at the view nearest defaultPan and defaultTilt, from a file", async () => {
    const page = await t.openPage(browser, s.url);
    await t.waitLoaded(page, 24);
    assert.deepEqual(s.settings.start, { column: 0, row: 1 });
    await t.assertShows(page, s.frames, view(s, 1, 0), "start");
    assert.equal(await t.whereText(page), "column 1 of 24, row 2 of 3");
    assertClean(page, s);
    await page.close();
  });

  test("a view whose frame cannot be loaded shows the nearest view that is in and says so", async () => {
    const broken = site("ovix-missing", ovixMovie());
    const lost = broken.settings.sizes[0].path + broken.settings.frames[view(broken, 1, 1)];
    fs.rmSync(path.join(broken.outDir, lost));
    const page = await t.openPage(browser, broken.url);
    await page.evaluate(() => {
      window.failures = [];
      document.addEventListener("error", (e) => window.failures.push(e.detail), true);
    });
    await t.waitLoaded(page, 23);
    await page.waitForFunction(() => document.querySelector("ovix-viewer").shadowRoot.querySelector(".progress").hidden,
      { timeout: 5000 });
    await page.focus("ovix-viewer");
    await page.keyboard.press("ArrowLeft");  // reversed: column 2, the lost frame
    assert.equal(await t.whereText(page), "column 1 of 24, row 2 of 3: the frame of column 2, row 2 could not be loaded");
    await t.assertShows(page, broken.frames, view(broken, 1, 0), "the nearest view that is in, never a black box");
    await page.keyboard.press("ArrowLeft");
    await t.assertShows(page, broken.frames, view(broken, 1, 2), "on to a view that loaded");
    assert.equal(await t.whereText(page), "column 3 of 24, row 2 of 3");
    const failed = page.record.errors.filter((e) => e.startsWith("failed: "));
    assert.deepEqual(failed, ["failed: file://" + path.join(broken.outDir, lost)]);
    await page.close();
  });

  test("the API takes only finite numbers, rounded to a view, wrapping or stopping as the keys do", async () => {
    const page = await t.openPage(browser, s.url);
    await t.waitLoaded(page, 24);
    await page.evaluate(() => { document.querySelector("ovix-viewer").column = 5; });
    await t.waitView(page, 1, 5);
    const cases = [
      // [property, value, row, column]
      ["column", undefined, 1, 5], ["column", "abc", 1, 5], ["column", NaN, 1, 5], ["column", Infinity, 1, 5],
      ["column", null, 1, 5], ["row", "x", 1, 5],
      ["column", 2.5, 1, 3], ["column", 6.4, 1, 6], ["column", -1, 1, 23], ["column", 25, 1, 1],
      ["row", 1.6, 2, 1], ["row", 7, 2, 1], ["row", -3, 0, 1],
    ];
    for (const [name, value, row, column] of cases) {
      await page.evaluate((n, v) => { document.querySelector("ovix-viewer")[n] = v === "NaN" ? NaN : v === "Infinity" ? Infinity : v; },
        name, Number.isNaN(value) ? "NaN" : value === Infinity ? "Infinity" : value);
      await t.waitView(page, row, column);
      await t.assertShows(page, s.frames, view(s, row, column), `${name} = ${value}`);
      assert.equal(await t.whereText(page), `column ${column + 1} of 24, row ${row + 1} of 3`, `${name} = ${value}`);
    }
    // The keys still move it on.
    await page.focus("ovix-viewer");
    await page.keyboard.press("ArrowLeft");
    await t.waitView(page, 0, 2);
    assert.ok(page.record.requests.every((u) => !/undefined|NaN/.test(u)), "no request for a view that is not one");
    assert.deepEqual(page.record.errors, []);
    await page.close();
  });

  test("arrow keys: Left is column + 1, Up is row + 1; pan wraps, tilt stops", async () => {
    const page = await t.openPage(browser, s.url);
    await t.waitLoaded(page, 24);
    await page.focus("ovix-viewer");
    const steps = [
      ["ArrowLeft", 1, 1, "column 2 of 24, row 2 of 3"],
      ["ArrowRight", 1, 0, "column 1 of 24, row 2 of 3"],
      ["ArrowRight", 1, 23, "column 24 of 24, row 2 of 3"],  // wraps
      ["ArrowLeft", 1, 0, "column 1 of 24, row 2 of 3"],
      ["ArrowUp", 2, 0, "column 1 of 24, row 3 of 3"],
      ["ArrowUp", 2, 0, "column 1 of 24, row 3 of 3"],      // stops at the last row
      ["ArrowDown", 1, 0, "column 1 of 24, row 2 of 3"],
      ["ArrowDown", 0, 0, "column 1 of 24, row 1 of 3"],
      ["ArrowDown", 0, 0, "column 1 of 24, row 1 of 3"],    // stops at the first row
      ["ArrowLeft", 0, 1, "column 2 of 24, row 1 of 3"],
      ["Home", 1, 0, "column 1 of 24, row 2 of 3"],
    ];
    for (const [key, row, column, text] of steps) {
      await page.keyboard.press(key);
      await t.waitView(page, row, column);
      await t.assertShows(page, s.frames, view(s, row, column), key);
      assert.equal(await t.whereText(page), text, key);
    }
    assert.deepEqual(page.record.errors, []);
    await page.close();
  });

  test("a drag across the whole view turns mouseMotionScale degrees", async () => {
    const page = await t.openPage(browser, s.url);
    await t.waitLoaded(page, 24);
    const box = await (await t.part(page, "canvas")).boundingBox();
    // 270 degrees across 320 pixels, 15 degrees a column: 17.8 pixels a column.
    const perColumn = box.width * s.settings.panStep / s.settings.dragDegrees;
    const x = box.x + box.width / 2, y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + perColumn * 3.5, y, { steps: 8 });
    await new Promise((r) => setTimeout(r, 150));  // held still: no fling
    await page.mouse.up();
    // The next column shows the object's surface further right: a drag to
    // the right shows higher columns, whatever the movie's reversed bit says.
    assert.equal(s.settings.reverseH, true);
    await t.assertShows(page, s.frames, view(s, 1, 3), "dragged right");
    // A drag up by 1.2 rows of tilt (180 degrees a row) shows the next row.
    const perRow = box.height * s.settings.tiltStep / s.settings.dragDegrees;
    await page.mouse.down();
    await page.mouse.move(x + perColumn * 3.5, y - perRow * 1.2, { steps: 8 });
    await new Promise((r) => setTimeout(r, 150));
    await page.mouse.up();
    await t.waitView(page, 2, 3);
    await t.assertShows(page, s.frames, view(s, 2, 3), "dragged up");
    await page.close();
  });

  test("a quick flick goes on turning a little after release", async () => {
    const page = await t.openPage(browser, s.url);
    await t.waitLoaded(page, 24);
    const box = await (await t.part(page, "canvas")).boundingBox();
    const perColumn = box.width * s.settings.panStep / s.settings.dragDegrees;
    const x = box.x + 40, y = box.y + box.height / 2;
    // Events stamped 16 ms apart, however busy the machine: the release
    // velocity is exactly half a column per 16 ms.
    const cdp = await page.createCDPSession();
    const start = Date.now() / 1000;
    const mouse = (type, i, dx) => cdp.send("Input.dispatchMouseEvent", {
      type, x: x + dx, y, button: "left", buttons: type === "mouseReleased" ? 0 : 1,
      clickCount: 1, timestamp: start + i * 0.016,
    });
    await mouse("mousePressed", 0, 0);
    for (let i = 1; i <= 4; i++) await mouse("mouseMoved", i, i * perColumn * 0.5);
    await mouse("mouseReleased", 5, 4 * perColumn * 0.5);
    // Two columns dragged (to column 2), then about 0.28 pixels a
    // millisecond fading over 200 ms: some 55 pixels, three columns more.
    await page.waitForFunction(() => !document.querySelector("ovix-viewer").shadowRoot
      .querySelector(".stage").classList.contains("coasting"), { timeout: 0 });
    const seen = t.whichFrame(await t.shownPixels(page), s.frames);
    assert.equal(Math.floor(seen.index / 24), 1, "stays in its row");
    const column = seen.index % 24;
    assert.ok(column >= 4 && column <= 7, `turned on to column ${column}, not 5 or so`);
    await page.close();
  });

  test("the wheel does not zoom a movie that cannot zoom, and scrolls the page", async () => {
    const page = await t.openPage(browser, s.url);
    await page.evaluate(() => { document.body.style.paddingBottom = "2000px"; });
    await t.waitLoaded(page, 24);
    const box = await (await t.part(page, "canvas")).boundingBox();
    await page.mouse.move(box.x + 100, box.y + 100);
    await page.mouse.wheel({ deltaY: 200 });
    await page.waitForFunction(() => window.scrollY > 0, { timeout: 5000 });
    await page.keyboard.press("+");
    await t.assertShows(page, s.frames, view(s, 1, 0), "not zoomed");
    await page.close();
  });

  test("accessible: role, label, live text, focus ring", async () => {
    const page = await t.openPage(browser, s.url);
    await t.waitLoaded(page, 24);
    const facts = await page.$eval("ovix-viewer", (e) => ({
      role: e.getAttribute("role"), label: e.getAttribute("aria-label"), tab: e.tabIndex,
      live: e.shadowRoot.querySelector(".where").getAttribute("aria-live"),
    }));
    assert.deepEqual(facts, { role: "application", label: "object", tab: 0, live: "polite" });
    await page.keyboard.press("Tab");
    const ring = await page.$eval("ovix-viewer", (e) => [document.activeElement === e, getComputedStyle(e).outlineStyle]);
    assert.deepEqual(ring, [true, "solid"]);
    await page.close();
  });

  test("the full screen button shows the viewer alone and back", async () => {
    const page = await t.openPage(browser, s.url, { width: 800, height: 600 });
    await t.waitLoaded(page, 24);
    const shadow = "document.querySelector('ovix-viewer').shadowRoot";
    await (await t.part(page, ".full")).click();
    await page.waitForFunction(() => document.fullscreenElement === document.querySelector("ovix-viewer"));
    // The button's text follows the fullscreenchange event, which comes a little later.
    await page.waitForFunction(`${shadow}.querySelector(".full").textContent === "Exit full screen"`);
    await page.waitForFunction(`${shadow}.querySelector("canvas").width > 320`);
    const stage = await t.partEval(page, ".stage", (e) => [e.clientWidth, e.clientHeight > 400]);
    assert.deepEqual(stage, [800, true]);
    await (await t.part(page, ".full")).click();
    await page.waitForFunction(() => !document.fullscreenElement);
    await page.waitForFunction(`${shadow}.querySelector("canvas").width === 320`);
    await t.assertShows(page, s.frames, view(s, 1, 0), "back in the page");
    await page.close();
  });

  test("a full screen that the browser refuses says so on its button", async () => {
    const page = await t.openPage(browser, s.url);
    await page.evaluate(() => {
      Element.prototype.requestFullscreen = () => Promise.reject(new TypeError("refused"));
    });
    await t.waitLoaded(page, 24);
    await (await t.part(page, ".full")).click();
    await page.waitForFunction(() => document.querySelector("ovix-viewer").shadowRoot.querySelector(".full")
      .textContent === "Full screen refused", { timeout: 5000 });
    assert.equal(await page.evaluate(() => document.fullscreenElement), null);
    assertClean(page, s);
    await page.close();
  });

  test("sharp on a hi-DPI screen and fitted to its box when resized", async () => {
    const page = await t.openPage(browser, s.url, { width: 800, height: 700, scale: 2 });
    await t.waitLoaded(page, 24);
    const canvasSize = () => t.partEval(page, "canvas", (c) => [c.width, c.height, c.clientWidth, c.clientHeight]);
    let size = await canvasSize();
    assert.deepEqual(size, [640, 480, 320, 240]);
    await page.setViewport({ width: 232, height: 700, deviceScaleFactor: 2 });  // 200 CSS pixels for the box
    await page.waitForFunction(() => document.querySelector("ovix-viewer").shadowRoot.querySelector("canvas").width === 400);
    size = await canvasSize();
    assert.deepEqual(size, [400, 300, 200, 150]);
    await page.close();
  });

  test("--autoplay turns at the movie's rate until any input, with play and pause", async () => {
    const auto = site("ovix-autoplay", ovixMovie(), ["--autoplay"]);
    assert.equal(auto.settings.autoplay, true);
    const page = await t.openPage(browser, auto.url);
    await t.waitLoaded(page, 24);
    await page.waitForFunction(() => !document.querySelector("ovix-viewer").shadowRoot.querySelector(".where").textContent.startsWith("column 1 "),
      { timeout: 5000 });
    assert.deepEqual(await page.$eval("pierce/.play", (b) => [b.textContent, b.getAttribute("aria-pressed")]), ["Play", "true"]);
    await page.focus("ovix-viewer");
    await page.keyboard.press("ArrowDown");  // any input stops it
    await page.waitForFunction(() => document.querySelector("ovix-viewer").row === 0, { timeout: 5000 });
    const stopped = await t.whereText(page);
    await new Promise((r) => setTimeout(r, 800));
    assert.equal(await t.whereText(page), stopped);
    assert.match(stopped, /row 1 of 3$/);
    await page.click("pierce/.play");
    await page.waitForFunction((was) => document.querySelector("ovix-viewer").shadowRoot.querySelector(".where").textContent !== was,
      { timeout: 5000 }, stopped);
    await page.click("pierce/.play");
    assert.deepEqual(await page.$eval("pierce/.play", (b) => [b.textContent, b.getAttribute("aria-pressed")]), ["Play", "false"]);
    await page.close();
  });

  test("from a local web server: the start view from the poster, the start row coarse to fine, other rows once tilted", async () => {
    const folder = "/" + s.settings.sizes[0].path;
    const file = (row, column) => folder + s.settings.frames[view(s, row, column)];
    const start = file(1, 0);
    // Every frame waits until the test has looked: the poster, the start
    // view at the only size, is the first picture.
    let release, pending = 0, most = 0;
    const gate = new Promise((resolve) => { release = resolve; });
    const server = await t.serve(s.outDir, async (p) => {
      if (!p.startsWith(folder)) return;
      most = Math.max(most, ++pending);
      await gate;
      pending--;
    });
    const page = await t.openPage(browser, server.base + "/index.html", { waitUntil: "domcontentloaded" });
    await t.waitLoaded(page, 1);
    await t.assertShows(page, s.frames, view(s, 1, 0), "start view before the rest");
    assert.equal(await t.partEval(page, ".progress", (p) => [p.hidden, p.textContent].join()),
      "false,Loading 0 of 23 views");
    const frames = () => server.requests.filter((p) => p.startsWith(folder));
    release();
    await t.waitLoaded(page, 24);
    assert.equal(await t.partEval(page, ".progress", (p) => p.hidden), true);
    const row = frames();
    assert.ok(!row.includes(start), "the poster was the start view's frame");
    assert.equal(row.length, 23, "the start row alone until the viewer is tilted");
    assert.ok(most <= 4, `${most} requests at once`);
    // Coarse to fine from column 0: every 8th column, every 4th, every 2nd,
    // the rest; the few requests in flight together may come in any order.
    const passOf = (p) => {
      const column = row.indexOf(p) < 0 ? -1 : s.settings.frames.indexOf(p.slice(folder.length)) % 24;
      return column % 8 === 0 ? 0 : column % 4 === 0 ? 1 : column % 2 === 0 ? 2 : 3;
    };
    const passes = row.map(passOf);
    assert.deepEqual([...passes].sort(), [0, 0, 1, 1, 1, 2, 2, 2, 2, 2, 2, ...Array(12).fill(3)]);
    for (let i = 0; i < passes.length; i++) {
      for (let j = i + 5; j < passes.length; j++) assert.ok(passes[i] <= passes[j], `order ${passes}`);
    }
    // The first tilt loads the other rows, the asked view first.
    await page.focus("ovix-viewer");
    await page.keyboard.press("ArrowUp");
    await t.waitView(page, 2, 0);
    await t.waitLoaded(page, 72);
    const rest = frames().slice(23);
    assert.equal(rest[0], file(2, 0));
    // Then the other rows coarse to fine, the row shown first.
    for (const f of [file(2, 8), file(2, 16)]) assert.ok(rest.slice(1, 6).includes(f), `${f} early in ${rest}`);
    const mean = (row) => rest.filter((f) => Math.floor(s.settings.frames.indexOf(f.slice(folder.length)) / 24) === row)
      .reduce((sum, f, _, all) => sum + rest.indexOf(f) / all.length, 0);
    assert.ok(mean(2) < mean(0), "the row shown comes before the row behind");
    assert.equal(new Set(frames()).size, 71);
    for (const url of page.record.requests) assert.ok(url.startsWith(server.base + "/"), url);
    assert.deepEqual(page.record.errors, []);
    await page.close();
    await server.close();
  });
});

describe("libquicktime movie: JPEG, 8 x 3, pan wraps, zooms from 80 to 20 degrees", () => {
  let s;
  before(() => { s = site("lqt-zoom", fixture("lqt-zoom.mov")); });

  test("starts at pan 90 and tilt 0; keys step without reversing, tilt stops", async () => {
    const page = await t.openPage(browser, s.url);
    await t.waitLoaded(page, 8);
    await t.assertShows(page, s.frames, view(s, 1, 2), "start");
    await walk(page, s, [
      ["ArrowRight", 1, 3], ["ArrowLeft", 1, 2], ["ArrowLeft", 1, 1], ["ArrowLeft", 1, 0],
      ["ArrowLeft", 1, 7], ["ArrowDown", 2, 7], ["ArrowDown", 2, 7], ["ArrowUp", 1, 7],
      ["ArrowUp", 0, 7], ["ArrowUp", 0, 7], ["Home", 1, 2],
    ]);
    assertClean(page, s);
    await page.close();
  });

  test("zoom stops where the frame would be drawn twice enlarged, and at fieldOfView, by keys and by the wheel", async () => {
    const page = await t.openPage(browser, s.url);
    await t.waitLoaded(page, 8);
    const frame = s.frames[view(s, 1, 2)];
    // 160 pixels wide in a box of 160: twice enlarged at 2 x, before the movie's 4 x.
    const closest = t.zoomedFrame(frame, 160, 120, 2);
    await page.focus("ovix-viewer");
    for (let i = 0; i < 12; i++) await page.keyboard.press("=");
    const zoomedIn = await t.shownPixels(page);
    assert.ok(t.meanDifference(zoomedIn, closest) < 4, "shows the centre at 2 x");
    assert.ok(t.meanDifference(zoomedIn, frame) > 10, "is not the whole frame");
    for (let i = 0; i < 12; i++) await page.keyboard.press("-");
    await t.assertShows(page, s.frames, view(s, 1, 2), "zoomed out to the whole frame");
    const { x, y } = await centre(page);
    await page.mouse.move(x, y);
    for (let i = 0; i < 8; i++) await page.mouse.wheel({ deltaY: -400 });
    assert.deepEqual(await t.shownPixels(page), zoomedIn, "the wheel stops at the same closest zoom");
    // Dragging a zoomed view moves the picture, not the object.
    await swipe(page, { x, y }, { x: x + 30, y });
    const moved = await t.shownPixels(page);
    assert.ok(t.meanDifference(moved, zoomedIn) > 1, "the picture moved");
    assert.equal(await t.whereText(page), "column 3 of 8, row 2 of 3");
    for (let i = 0; i < 8; i++) await page.mouse.wheel({ deltaY: 400 });
    await t.assertShows(page, s.frames, view(s, 1, 2), "the wheel stops at the whole frame");
    assert.equal(await page.evaluate(() => window.scrollY), 0, "the wheel zooms instead of scrolling");
    await page.close();
  });

  test("a pinch zooms, and stops at minFieldOfView in a box small enough for 4 x", async () => {
    // A box of 64 x 48: the frame is 2.5 times its width, so the movie's 20
    // degrees (4 x) come before twice enlarged.
    const page = await t.openPage(browser, s.url, { touch: true, width: 96 });
    await t.waitLoaded(page, 8);
    const { x, y, box } = await centre(page);
    assert.deepEqual([box.width, box.height], [64, 48]);
    const cdp = await page.createCDPSession();
    const fingers = (d) => [{ x: x - d, y, id: 1 }, { x: x + d, y, id: 2 }];
    await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: fingers(5) });
    for (let d = 6; d <= 15; d += 1) {
      await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: fingers(d) });
    }
    await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
    // Fingers three times as far apart: a field of view of 80 / 3 degrees.
    const frame = s.frames[view(s, 1, 2)];
    const zoomed = (k) => t.zoomedFrame(frame, 160, 120, k, 64, 48);
    const pixels = await t.shownPixels(page);
    assert.ok(t.meanDifference(pixels, zoomed(3)) < 4, "shows the centre at 3 x");
    assert.equal(await t.whereText(page), "column 3 of 8, row 2 of 3", "a pinch does not turn");
    await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: fingers(3) });
    await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: fingers(30) });
    await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
    const shown = await t.shownPixels(page);
    assert.ok(t.meanDifference(shown, zoomed(4)) < 4, "stops at 20 degrees");
    assert.ok(t.meanDifference(shown, zoomed(4)) < t.meanDifference(shown, zoomed(3)));
    await page.close();
  });

  test("touch: a vertical swipe scrolls the page, one begun sideways tilts too, full screen tilts", async () => {
    const page = await t.openPage(browser, s.url, { touch: true, height: 300 });
    await t.waitLoaded(page, 8);
    assert.equal(await t.partEval(page, ".stage", (e) => getComputedStyle(e).touchAction), "pan-y");
    const { x, y, box } = await centre(page);
    const perColumn = box.width * s.settings.panStep / s.settings.dragDegrees;  // 40 pixels
    await swipe(page, { x: x - 50, y }, { x: x - 50 + perColumn * 2.5, y }, { touch: true });
    await t.assertShows(page, s.frames, view(s, 1, 4), "swiped right by two and a half columns");
    const perRow = box.height * s.settings.tiltStep / s.settings.dragDegrees;
    // Straight down: the page scrolls and the object stays.
    await swipe(page, { x, y: y + 20 }, { x, y: y + 20 - perRow * 1.2 }, { touch: true });
    await page.waitForFunction(() => window.scrollY > 0, { timeout: 5000 });
    assert.equal(await t.whereText(page), "column 5 of 8, row 2 of 3");
    await page.evaluate(() => window.scrollTo(0, 0));
    // Sideways a little, then down: the viewer keeps the gesture and tilts.
    const cdp = await page.createCDPSession();
    const touch = (type, px, py) => cdp.send("Input.dispatchTouchEvent",
      { type, touchPoints: type === "touchEnd" ? [] : [{ x: px, y: py, id: 1 }] });
    await touch("touchStart", x, y - 40);
    for (let i = 1; i <= 4; i++) await touch("touchMove", x + i * 6, y - 40);
    for (let i = 1; i <= 10; i++) await touch("touchMove", x + 24, y - 40 + perRow * 1.2 * i / 10);
    await new Promise((r) => setTimeout(r, 150));  // held still: no fling
    await touch("touchEnd");
    await t.waitView(page, 2, 4);
    await t.assertShows(page, s.frames, view(s, 2, 4), "tilted down a row");
    assert.equal(await page.evaluate(() => window.scrollY), 0, "the page stayed");
    // In full screen every swipe is the viewer's.
    await (await t.part(page, ".full")).click();
    await page.waitForFunction(() => document.fullscreenElement === document.querySelector("ovix-viewer"));
    await page.waitForFunction(() => document.querySelector("ovix-viewer").shadowRoot.querySelector(".stage")
      .style.touchAction === "none");
    const full = await centre(page);
    const fullRow = full.box.height * s.settings.tiltStep / s.settings.dragDegrees;
    await swipe(page, { x: full.x, y: full.y + fullRow * 0.6 }, { x: full.x, y: full.y - fullRow * 0.6 }, { touch: true });
    await t.waitView(page, 1, 4);
    await page.close();
  });
});

describe("one-row libquicktime movie with PNG frames", () => {
  let s;
  before(() => { s = site("lqt-row", fixture("lqt-row.mov")); });

  test("PNG frames come as JPEG; a vertical swipe scrolls the page, a horizontal one turns", async () => {
    const folder = path.join(s.outDir, s.settings.sizes[0].path);
    const frames = fs.readdirSync(folder);
    assert.equal(frames.length, 6);
    for (const f of frames) assert.deepEqual([...fs.readFileSync(path.join(folder, f)).subarray(0, 2)], [0xff, 0xd8]);
    const page = await t.openPage(browser, s.url, { touch: true, height: 260 });
    await t.waitLoaded(page, 6);
    await t.assertShows(page, s.frames, 0, "start");
    assert.equal(await t.partEval(page, ".stage", (e) => getComputedStyle(e).touchAction), "pan-y");
    const { x, y } = await centre(page);
    await swipe(page, { x, y: y + 40 }, { x, y: y - 60 }, { touch: true });
    await page.waitForFunction(() => window.scrollY > 0, { timeout: 5000 });
    await t.assertShows(page, s.frames, 0, "a vertical swipe does not turn");
    const after = await centre(page);
    const perColumn = after.box.width * s.settings.panStep / s.settings.dragDegrees;
    const from = { x: after.box.x + 10, y: after.y };
    await swipe(page, from, { x: from.x + perColumn * 2.5, y: after.y }, { touch: true });
    await t.assertShows(page, s.frames, 2, "a horizontal swipe turns");
    assertClean(page, s);
    await page.close();
  });
});

describe("libquicktime movie whose settings turn it on its own, wrap tilt and swap the controls", () => {
  let s;
  before(() => { s = site("lqt-turn", fixture("lqt-turn.mov")); });

  test("turns by itself until a key, then keys step rows horizontally and columns vertically", async () => {
    assert.equal(s.settings.autoplay, true);
    const page = await t.openPage(browser, s.url);
    await t.waitLoaded(page, 6);
    await page.waitForFunction(() => document.querySelector("ovix-viewer").shadowRoot.querySelector(".where").textContent.startsWith("column 2 "),
      { timeout: 5000 });
    assert.deepEqual(await page.$eval("pierce/.play", (b) => [b.textContent, b.getAttribute("aria-pressed")]), ["Play", "true"]);
    await walk(page, s, [
      ["Home", 1, 0], ["ArrowRight", 2, 0], ["ArrowRight", 0, 0], ["ArrowLeft", 2, 0],
      ["ArrowDown", 2, 1], ["ArrowUp", 2, 0], ["ArrowUp", 2, 0],
    ]);
    await new Promise((r) => setTimeout(r, 700));
    await t.assertShows(page, s.frames, view(s, 2, 0), "stays stopped");
    assertClean(page, s);
    await page.close();
  });
});

describe("QTVR 1.0 movie: 8 x 2 from 'NAVG'", () => {
  let s;
  before(() => { s = site("qtvr1", fixture("qtvr1.mov")); });

  test("starts at initialHPan 90 and initialVPan -30; pan wraps a full turn, tilt stops", async () => {
    const page = await t.openPage(browser, s.url);
    await t.waitLoaded(page, 8);
    await t.assertShows(page, s.frames, view(s, 1, 2), "start");
    await walk(page, s, [
      ["ArrowLeft", 1, 1], ["ArrowLeft", 1, 0], ["ArrowLeft", 1, 7], ["ArrowRight", 1, 0],
      ["ArrowUp", 0, 0], ["ArrowUp", 0, 0], ["ArrowDown", 1, 0], ["ArrowDown", 1, 0], ["Home", 1, 2],
    ]);
    assertClean(page, s);
    await page.close();
  });
});
