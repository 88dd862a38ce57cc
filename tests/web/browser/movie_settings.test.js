// The movie's own settings, as ovix writes them and ovix-web overrides them,
// in headless Chromium: a half turn stops at its ends, the drag follows the
// object's surface whichever way the turntable turned, --reverse-drag turns
// its pan the other way, --start sets the view shown first.
"use strict";
const { test, describe, before, after } = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const fs = require("node:fs");
const t = require("./support");

let browser, work;
before(async () => {
  ({ browser, work } = await t.openBrowser("movie-settings"));
  t.runOk(t.programs.renderSample, [path.join(work, "object")]);
});
after(() => t.closeBrowser(browser, work));

// ovix's movie of the sample object (24 columns, 3 rows) with `options`, and
// its site made by ovix-web with `webOptions`.
function site(name, options, webOptions = []) {
  const dir = path.join(work, "object");
  const movie = path.join(work, `${name}.mov`);
  fs.rmSync(path.join(dir, "output.mov"), { force: true });
  t.runOk(t.programs.ovix, [...options, dir, "3"], "");
  fs.renameSync(path.join(dir, "output.mov"), movie);
  const outDir = path.join(work, name);
  const settings = t.exportSite(movie, outDir, webOptions);
  const frames = t.decodeFrames(movie, settings.width, settings.height);
  return { settings, frames, url: "file://" + path.join(outDir, "index.html") };
}

const view = (s, row, column) => row * s.settings.columns + column;

// Drags from the middle of the picture by `columns` columns' worth of pixels
// to the right (negative: to the left) and `rows` rows' worth up, held still
// before the release.
async function drag(page, s, columns, rows = 0) {
  const box = await (await t.part(page, "canvas")).boundingBox();
  const perColumn = box.width * s.settings.panStep / s.settings.dragDegrees;
  const perRow = box.height * s.settings.tiltStep / s.settings.dragDegrees;
  const x = box.x + box.width / 2, y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + perColumn * columns, y - perRow * rows, { steps: 8 });
  await new Promise((r) => setTimeout(r, 150));  // held still: no fling
  await page.mouse.up();
}

async function press(page, s, key, row, column) {
  await page.keyboard.press(key);
  await t.waitView(page, row, column);
  await t.assertShows(page, s.frames, view(s, row, column), `${key} to row ${row}, column ${column}`);
}

describe("settings of the movie", () => {
  test("a half turn (ovix --pan 0:180) stops at both ends, by key and by drag", async () => {
    const s = site("half-turn", ["--pan", "0:180"]);
    assert.equal(s.settings.wrapPan, false);
    const page = await t.openPage(browser, s.url);
    await t.waitLoaded(page, 24);
    await t.assertShows(page, s.frames, view(s, 1, 0), "start");
    await page.focus("ovix-viewer");
    // The keys keep the movie's reversed bit: Right goes to lower columns.
    // The drag follows the pictures: to the right, higher columns.
    await press(page, s, "ArrowRight", 1, 0);  // a full turn would show column 23
    await press(page, s, "ArrowLeft", 1, 1);
    await drag(page, s, -3.5);                 // three columns back, and past the end
    await t.waitView(page, 1, 0);
    await t.assertShows(page, s.frames, view(s, 1, 0), "dragged past the first column");
    await drag(page, s, 15.5);
    await drag(page, s, 15.5);                 // 31 columns on: it stops at the last
    await t.waitView(page, 1, 23);
    await t.assertShows(page, s.frames, view(s, 1, 23), "dragged past the last column");
    await page.focus("ovix-viewer");
    await press(page, s, "ArrowLeft", 1, 23);  // a full turn would show column 0
    await press(page, s, "ArrowRight", 1, 22);
    assert.deepEqual(page.record.errors, []);
    await page.close();
  });

  test("ovix-web --reverse-drag turns the drag's pan alone the other way; the keys keep the movie's", async () => {
    const s = site("reverse-drag", [], ["--reverse-drag"]);
    assert.deepEqual([s.settings.reverseH, s.settings.reverseV, s.settings.dragReverseH], [true, true, true]);
    const page = await t.openPage(browser, s.url);
    await t.waitLoaded(page, 24);
    await drag(page, s, 3.5);  // the pictures say higher columns; now lower
    await t.waitView(page, 1, 21);
    await t.assertShows(page, s.frames, view(s, 1, 21), "dragged right");
    await drag(page, s, 0, 1.2);  // the tilt as without the option: the next row
    await t.waitView(page, 2, 21);
    await t.assertShows(page, s.frames, view(s, 2, 21), "dragged up");
    await page.focus("ovix-viewer");
    await press(page, s, "ArrowRight", 2, 20);
    await press(page, s, "ArrowLeft", 2, 21);
    assert.deepEqual(page.record.errors, []);
    await page.close();
  });

  test("ovix-web --start COLUMN,ROW is the view shown first and the one Home goes back to", async () => {
    const s = site("start", [], ["--start", "5,2"]);
    assert.deepEqual(s.settings.start, { column: 5, row: 2 });
    const page = await t.openPage(browser, s.url);
    await t.waitLoaded(page, 24);  // the start row
    await t.assertShows(page, s.frames, view(s, 2, 5), "start");
    await page.focus("ovix-viewer");
    await press(page, s, "ArrowLeft", 2, 6);
    await press(page, s, "Home", 2, 5);
    assert.deepEqual(page.record.errors, []);
    await page.close();
  });
});

// Rendered turntable photos, 24 columns x 1 row of 320 x 240, as the
// benchmark's are; `flip` reverses the columns, as photos of a turntable that
// turned the other way come.
function turntable(name, ovixOptions, webOptions = []) {
  const dir = path.join(work, "turntable");
  if (!fs.existsSync(dir)) t.runOk(t.programs.renderDataset, [dir, "24", "1", "320", "240", "jpg"]);
  fs.rmSync(path.join(dir, "output.mov"), { force: true });
  t.runOk(t.programs.ovix, [...ovixOptions, dir, "1"], "");
  const movie = path.join(work, `${name}.mov`);
  fs.renameSync(path.join(dir, "output.mov"), movie);
  const outDir = path.join(work, name);
  const run = t.runOk(t.programs.ovixWeb, [...webOptions, movie, outDir]);
  const settings = t.siteSettings(outDir);
  const frames = t.decodeFrames(movie, settings.width, settings.height);
  return { settings, frames, out: run.out.toString(), url: "file://" + path.join(outDir, "index.html") };
}

// How far to the right frame `b` shows what frame `a` shows, in pixels, as
// the test finds it on the frames' middle rows: the shift from -12 to 12
// that makes the two most alike where they differ.
function surfaceShift(a, b, width, height) {
  const grey = (f, x, y) => { const i = (y * width + x) * 3; return f[i] + f[i + 1] + f[i + 2]; };
  let best = 0, least = Infinity;
  for (let dx = -12; dx <= 12; dx++) {
    let sum = 0, n = 0;
    for (let y = height / 4; y < height * 3 / 4; y++) {
      for (let x = 12; x < width - 12; x++) {
        if (Math.abs(grey(a, x, y) - grey(b, x, y)) < 30) continue;
        sum += Math.abs(grey(a, x, y) - grey(b, x + dx, y)), n++;
      }
    }
    if (n && sum / n < least) least = sum / n, best = dx;
  }
  return best;
}

describe("the drag follows the object's surface", () => {
  const cases = [
    // [name, ovix's options, the movie's bit says a drag right goes to lower columns]
    ["turned one way, the movie's bit against the pictures", [], true],
    ["turned the other way, the bit agreeing", ["--flip-pan"], true],
    ["turned the other way, the bit cleared against the pictures", ["--flip-pan", "--reverse-drag"], false],
  ];
  for (const [name, options, reversedBit] of cases) {
    test(name, async () => {
      const s = turntable(name.replace(/[^a-z]+/g, "-"), options);
      assert.equal(s.settings.reverseH, reversedBit);
      assert.match(s.out, /\nthe drag follows the pictures\n$/);
      const { width, height } = s.settings;
      const shift = surfaceShift(s.frames[0], s.frames[1], width, height);
      assert.ok(Math.abs(shift) >= 2, `the next column's surface is ${shift} pixels over`);
      const page = await t.openPage(browser, s.url);
      await t.waitLoaded(page, 24);
      await drag(page, s, 2.5);
      // Where the surface moved right, the higher column; else the lower.
      const column = shift > 0 ? 2 : 22;
      await t.waitView(page, 0, column);
      await t.assertShows(page, s.frames, column, "dragged right");
      // The keys keep the movie's bit.
      await page.focus("ovix-viewer");
      await press(page, s, "ArrowRight", 0, reversedBit ? column - 1 : column + 1);
      await page.close();
    });
  }

  test("ovix-web --drag-as-movie keeps the movie's bit, and says so", async () => {
    const s = turntable("as-movie", [], ["--drag-as-movie"]);
    assert.match(s.out, /\nthe drag follows the movie's controls\n$/);
    assert.equal(s.settings.dragReverseH, true);
    const page = await t.openPage(browser, s.url);
    await t.waitLoaded(page, 24);
    await drag(page, s, 2.5);
    await t.waitView(page, 0, 22);
    await page.close();
  });
});
