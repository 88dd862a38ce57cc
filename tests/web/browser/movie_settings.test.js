// The movie's own settings, as ovix writes them and ovix-web overrides them,
// in headless Chromium: a half turn stops at its ends, --reverse-drag turns
// the drag the other way, --start sets the view shown first.
"use strict";
const { test, describe, before, after } = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const fs = require("node:fs");
const { launch } = require("./chromium");
const t = require("./support");

let browser, work;
before(async () => {
  browser = await launch();
  work = t.tempDir("movie-settings");
  t.runOk(t.programs.renderSample, [path.join(work, "object")]);
});
after(async () => {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
});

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
// to the right (negative: to the left), held still before the release.
async function drag(page, s, columns) {
  const box = await (await t.part(page, "canvas")).boundingBox();
  const perColumn = box.width * s.settings.panStep / s.settings.dragDegrees;
  const x = box.x + box.width / 2, y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + perColumn * columns, y, { steps: 8 });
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
    // Both directions reversed: Right and a drag to the right go to lower columns.
    await press(page, s, "ArrowRight", 1, 0);  // a full turn would show column 23
    await press(page, s, "ArrowLeft", 1, 1);
    await drag(page, s, 3.5);                  // three columns back, and past the end
    await t.waitView(page, 1, 0);
    await t.assertShows(page, s.frames, view(s, 1, 0), "dragged past the first column");
    await drag(page, s, -15.5);
    await drag(page, s, -15.5);                // 31 columns on: it stops at the last
    await t.waitView(page, 1, 23);
    await t.assertShows(page, s.frames, view(s, 1, 23), "dragged past the last column");
    await page.focus("ovix-viewer");
    await press(page, s, "ArrowLeft", 1, 23);  // a full turn would show column 0
    await press(page, s, "ArrowRight", 1, 22);
    assert.deepEqual(page.record.errors, []);
    await page.close();
  });

  test("ovix-web --reverse-drag turns the drag and the keys the other way from the movie's", async () => {
    const s = site("reverse-drag", [], ["--reverse-drag"]);
    assert.equal(s.settings.reverseH, false);
    assert.equal(s.settings.reverseV, false);
    const page = await t.openPage(browser, s.url);
    await t.waitLoaded(page, 24);
    await drag(page, s, 3.5);  // the movie says lower columns; now higher
    await t.waitView(page, 1, 3);
    await t.assertShows(page, s.frames, view(s, 1, 3), "dragged right");
    await page.focus("ovix-viewer");
    await press(page, s, "ArrowRight", 1, 4);
    await press(page, s, "ArrowLeft", 1, 3);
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
