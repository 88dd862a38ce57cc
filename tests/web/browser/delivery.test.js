// The site as a publisher uses it, in headless Chromium: the frame size each
// screen gets, the picture and the element's view agreeing while frames are
// on their way, lazy loading and the off-screen pause, embed.html in an
// iframe, two sites' viewers on one page, focus, the poster without
// JavaScript, and the fit in the window.
"use strict";
const { test, describe, before, after } = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const fs = require("node:fs");
const t = require("./support");

let browser, work;
before(async () => ({ browser, work } = await t.openBrowser("delivery")));
after(() => t.closeBrowser(browser, work));

// ovix's movie of twelve 1280 x 960 JPEG photos (FFmpeg's test picture, a
// different one each), 6 columns x 2 rows: sizes 1280, 854, 640 and 320.
function bigMovie() {
  const dir = path.join(work, "big-photos");
  if (!fs.existsSync(path.join(dir, "output.mov"))) {
    fs.mkdirSync(dir, { recursive: true });
    t.runOk(t.programs.ffmpeg, ["-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1280x960:rate=2",
      "-frames:v", "12", "-q:v", "3", path.join(dir, "view_%02d.jpg")]);
    t.runOk(t.programs.ovix, [dir, "2"], "");
  }
  return path.join(dir, "output.mov");
}

// ovix's movie of the sample object: 24 x 3, 320 x 240.
function sampleMovie() {
  const dir = path.join(work, "object");
  if (!fs.existsSync(path.join(dir, "output.mov"))) {
    t.runOk(t.programs.renderSample, [dir]);
    t.runOk(t.programs.ovix, [dir, "3"], "");
  }
  return path.join(dir, "output.mov");
}

function fixture(name) {
  const dir = path.join(work, "fixtures");
  if (!fs.existsSync(path.join(dir, name))) t.runOk(t.programs.fixtures, [dir]);
  return path.join(dir, name);
}

function site(name, movie, options) {
  const outDir = path.join(work, name);
  if (!fs.existsSync(outDir)) t.exportSite(movie, outDir, options);
  const settings = t.siteSettings(outDir);
  const frames = t.decodeFrames(movie, settings.width, settings.height);
  return { outDir, settings, frames, url: "file://" + path.join(outDir, "index.html") };
}

const view = (s, row, column) => row * s.settings.columns + column;

// The frame files asked for, as "WIDTH/NAME", in order.
function frameRequests(page) {
  return page.record.requests.map((u) => u.match(/\/ovix-[0-9a-f]{12}\/(\d+\/\d+\.jpg)$/))
    .filter(Boolean).map((m) => m[1]);
}

// Resolves once `count` animation frames have passed in the page: time that
// the page's own clock has seen, not a fixed wait.
function animationFrames(page, count) {
  return page.evaluate((n) => new Promise((resolve) => {
    const step = () => (--n <= 0 ? resolve() : requestAnimationFrame(step));
    requestAnimationFrame(step);
  }), count);
}

async function centre(page) {
  const box = await (await t.part(page, "canvas")).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2, box };
}

function viewerState(page, n = 0) {
  return page.evaluate((i) => {
    const v = document.querySelectorAll("ovix-viewer")[i];
    return { column: v.column, row: v.row, playing: v.playing };
  }, n);
}

describe("frame sizes", () => {
  let s;
  before(() => { s = site("big", bigMovie()); });

  // The sizes of the frames asked for, and how many of the start row's views
  // came at the size wanted.
  async function sizesAsked(page, wanted) {
    const { columns, sizes } = s.settings;
    // At the smallest size, the poster is the start view's frame.
    const needed = columns - (wanted === sizes[sizes.length - 1].width ? 1 : 0);
    const at = () => new Set(frameRequests(page).filter((r) => r.startsWith(`${wanted}/`))).size;
    for (let waited = 0; at() < needed; waited += 50) {
      assert.ok(waited < 20000, `only ${at()} frames of ${wanted} asked for: ${frameRequests(page)}`);
      await new Promise((r) => setTimeout(r, 50));
    }
    return new Set(frameRequests(page).map((r) => Number(r.split("/")[0])));
  }

  test("the smallest size at least the box's device width / 1.25, density at most 2; a coarse pass first", async () => {
    assert.deepEqual(s.settings.sizes.map((z) => [z.width, z.height]), [[1280, 960], [854, 640], [640, 480], [320, 240]]);
    // The page has 16 CSS pixels of padding on either side.
    const cases = [
      { width: 352, scale: 1, size: 320 },   // a box of 320 pixels: 256 wanted
      { width: 352, scale: 2, size: 640 },   // 512
      { width: 500, scale: 1, size: 640 },   // 468: 374
      { width: 700, scale: 1, size: 640 },   // 668: 534, drawn 1.04 times enlarged
      { width: 900, scale: 1, size: 854 },   // 868: 694, not the 1280 frames
      { width: 1200, scale: 1, size: 1280 }, // 1168: 934
      { width: 390, height: 844, scale: 3, size: 640 },  // a phone: 358 x 2 = 716: 573
      { width: 200, scale: 3, size: 320 },   // 168 x 2 = 336: 269
    ];
    for (const c of cases) {
      const page = await t.openPage(browser, s.url, { width: c.width, height: c.height || 2000, scale: c.scale });
      const sizes = await sizesAsked(page, c.size);
      assert.equal(Math.max(...sizes), c.size, `${c.width} CSS pixels at ${c.scale}: asked for ${[...sizes]}`);
      await page.close();
    }
  });

  test("a size up when the box grows, never down", async () => {
    const page = await t.openPage(browser, s.url, { width: 352, height: 2000 });
    assert.deepEqual([...await sizesAsked(page, 320)], [320]);
    await page.setViewport({ width: 1200, height: 2000 });
    const before = frameRequests(page).length;
    await sizesAsked(page, 1280);
    const after = frameRequests(page);
    assert.equal(Math.max(...after.slice(before).map((r) => Number(r.split("/")[0]))), 1280);
    await t.waitView(page, s.settings.start.row, s.settings.start.column);
    await page.waitForFunction(() => document.querySelector("ovix-viewer").shadowRoot.querySelector(".progress").hidden);
    // FFmpeg's own shrinking of the movie's frames to the box.
    const raw = t.runOk(t.programs.ffmpeg, ["-v", "error", "-i", bigMovie(), "-map", "0:v:0", "-fps_mode", "passthrough",
      "-vf", "scale=1168:876:flags=area", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"]).out;
    const frames = [];
    for (let at = 0; at + 1168 * 876 * 3 <= raw.length; at += 1168 * 876 * 3) frames.push(raw.subarray(at, at + 1168 * 876 * 3));
    await t.assertShows(page, frames, view(s, s.settings.start.row, s.settings.start.column), "the start view at the larger size");
    await page.setViewport({ width: 352, height: 2000 });
    await page.waitForFunction(() => document.querySelector("ovix-viewer").shadowRoot.querySelector("canvas").width === 320);
    assert.ok(frameRequests(page).slice(after.length).every((r) => !r.startsWith("320/")), "no smaller frames asked for again");
    await page.close();
  });
});

describe("the picture and the element's view agree while frames load", () => {
  const movies = [
    ["ovix's", () => site("sample", sampleMovie())],
    ["libquicktime's", () => site("lqt-zoom", fixture("lqt-zoom.mov"))],
    ["QTVR 1.0", () => site("qtvr1", fixture("qtvr1.mov"))],
  ];
  for (const [name, make] of movies) {
    test(`${name} movie: keys ask, the view shown is one whose frame is in`, async () => {
      const s = make();
      const { rows, columns } = s.settings;
      const folder = "/" + s.settings.sizes[0].path;
      const start = s.settings.start;
      const startFile = folder + s.settings.frames[view(s, start.row, start.column)];
      // Every frame but the start view waits until the test lets it through,
      // one at a time, in the order they were asked for.
      const held = [];
      let arrived = () => {};
      const server = await t.serve(s.outDir, (p) => {
        if (!p.startsWith(folder) || p === startFile) return null;
        return new Promise((open) => { held.push(open); arrived(); });
      });
      const page = await t.openPage(browser, server.base + "/index.html", { waitUntil: "domcontentloaded" });
      await t.waitLoaded(page, 1);
      await page.focus("ovix-viewer");
      for (let i = 0; i < 6; i++) await page.keyboard.press("ArrowLeft");
      await animationFrames(page, 3);
      assert.deepEqual(await viewerState(page), { column: start.column, row: start.row, playing: false });
      assert.equal(await t.whereText(page), `column ${start.column + 1} of ${columns}, row ${start.row + 1} of ${rows}`);
      await t.assertShows(page, s.frames, view(s, start.row, start.column), "still the start view");
      for (let loaded = 1; loaded < columns; loaded++) {
        if (!held.length) await new Promise((resolve) => { arrived = resolve; });
        held.shift()();
        await t.waitLoaded(page, loaded + 1);
        const now = await viewerState(page);
        const seen = t.whichFrame(await t.shownPixels(page), s.frames);
        assert.equal(seen.index, view(s, now.row, now.column), `with ${loaded + 1} frames in`);
        assert.equal(await t.whereText(page), `column ${now.column + 1} of ${columns}, row ${now.row + 1} of ${rows}`);
      }
      const final = await viewerState(page);
      assert.notDeepEqual([final.column, final.row], [start.column, start.row], "the keys took it on");
      await page.close();
      await server.close();
    });
  }
});

describe("lazy and polite", () => {
  test("a viewer far below the fold loads its poster only, until scrolled near", async () => {
    const s = site("sample", sampleMovie());
    fs.writeFileSync(path.join(s.outDir, "far.html"),
      '<!DOCTYPE html><meta charset="utf-8"><body style="margin:0"><div style="height:5000px"></div>' +
      '<ovix-viewer src="./"><img src="poster.jpg" alt="far"></ovix-viewer>' +
      '<script src="ovix-viewer.js"></script>');
    const page = await t.openPage(browser, "file://" + path.join(s.outDir, "far.html"));
    await animationFrames(page, 10);
    const names = () => page.record.requests.map((u) => path.basename(u));
    assert.ok(names().includes("poster.jpg"));
    assert.ok(!names().includes("settings.js"), `asked for ${names()}`);
    assert.deepEqual(frameRequests(page), []);
    await page.evaluate(() => document.querySelector("ovix-viewer").scrollIntoView());
    await t.waitLoaded(page, 24);
    assert.ok(frameRequests(page).length > 0);
    await page.close();
  });

  test("autoplay pauses off screen and in a hidden tab, and goes on when seen again", async () => {
    const s = site("sample-autoplay", sampleMovie(), ["--autoplay"]);
    fs.writeFileSync(path.join(s.outDir, "tall.html"),
      '<!DOCTYPE html><meta charset="utf-8"><body style="margin:0">' +
      '<ovix-viewer src="./"></ovix-viewer><div style="height:5000px"></div>' +
      '<script src="ovix-viewer.js"></script>');
    const page = await t.openPage(browser, "file://" + path.join(s.outDir, "tall.html"));
    await t.waitLoaded(page, 24);
    const turned = () => page.evaluate(() => new Promise((resolve) => document.querySelector("ovix-viewer")
      .addEventListener("viewchange", () => resolve(true), { once: true })));
    await turned();
    await page.evaluate(() => {
      window.scrollTo(0, 3000);
      window.turns = 0;
      document.querySelector("ovix-viewer").addEventListener("viewchange", () => window.turns++);
    });
    // 8 views a second: half a second of animation frames is some 4 views.
    await animationFrames(page, 2);
    await page.evaluate(() => { window.turns = 0; });
    await animationFrames(page, 30);
    assert.equal(await page.evaluate(() => window.turns), 0, "turned off screen");
    assert.equal((await viewerState(page)).playing, true, "still meant to play");
    await page.evaluate(() => window.scrollTo(0, 0));
    await turned();
    // Another tab in front hides this one.
    const other = await browser.newPage();
    await other.bringToFront();
    assert.equal(await page.evaluate(() => document.hidden), true);
    await page.evaluate(() => { window.turns = 0; });
    await animationFrames(other, 30);
    assert.equal(await page.evaluate(() => window.turns), 0, "turned in a hidden tab");
    await other.close();
    await page.bringToFront();
    await turned();
    // A user's stop holds when it comes back into view.
    await page.evaluate(() => document.querySelector("ovix-viewer").pause());
    await page.evaluate(() => window.scrollTo(0, 3000));
    await animationFrames(page, 2);
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.evaluate(() => { window.turns = 0; });
    await animationFrames(page, 30);
    assert.equal(await page.evaluate(() => window.turns), 0, "a paused viewer stays paused");
    assert.equal((await viewerState(page)).playing, false);
    await page.close();
  });
});

describe("embedding", () => {
  test("embed.html in a 400 x 400 iframe: the viewer alone, whole inside it", async () => {
    const s = site("big", bigMovie());
    fs.writeFileSync(path.join(work, "host.html"),
      '<!DOCTYPE html><meta charset="utf-8"><body style="margin:20px"><p>A shop page</p>' +
      '<iframe src="big/embed.html" width="400" height="400" style="border:0"></iframe>');
    const page = await t.openPage(browser, "file://" + path.join(work, "host.html"));
    const frame = page.frames().find((f) => f.url().endsWith("/embed.html"));
    await frame.waitForFunction(() => {
      const v = document.querySelector("ovix-viewer");
      return v && v.shadowRoot && v.shadowRoot.querySelector(".stage.drawn");
    });
    const facts = await frame.evaluate(() => {
      const v = document.querySelector("ovix-viewer"), r = v.shadowRoot;
      const box = (e) => e.getBoundingClientRect();
      const parts = [".stage", ".bar", "canvas"].map((q) => box(r.querySelector(q)));
      return {
        inside: parts.every((b) => b.left >= 0 && b.top >= 0 && b.right <= innerWidth + 0.5 && b.bottom <= innerHeight + 0.5),
        width: parts[0].width, height: parts[0].height,
        heading: !!document.querySelector("h1, p"), scroll: document.scrollingElement.scrollHeight <= innerHeight,
      };
    });
    assert.deepEqual(facts, { inside: true, width: 400, height: 300, heading: false, scroll: true });
    assert.deepEqual(page.record.errors, []);
    await page.close();
  });

  // Two sites, side by side in one folder, and a page beside them.
  function twoSites(scripts) {
    const a = site("sample", sampleMovie()), b = site("qtvr1", fixture("qtvr1.mov"));
    const html = '<!DOCTYPE html><meta charset="utf-8"><link rel="icon" href="data:,"><body>' +
      scripts.map((x) => `<script src="${x}/ovix-viewer.js"></script>`).join("") +
      '<ovix-viewer src="sample/"></ovix-viewer><ovix-viewer src="qtvr1/"></ovix-viewer>';
    fs.writeFileSync(path.join(work, `two-${scripts.length}.html`), html);
    return { a, b, page: `two-${scripts.length}.html` };
  }

  for (const scripts of [["sample"], ["sample", "qtvr1"]]) {
    for (const over of ["file", "http"]) {
      test(`two sites' viewers on one page, ${scripts.length} script(s), over ${over}`, async () => {
        const { a, b, page: name } = twoSites(scripts);
        const server = over === "http" ? await t.serve(work) : null;
        const url = server ? `${server.base}/${name}` : "file://" + path.join(work, name);
        const page = await t.openPage(browser, url, { width: 900, height: 1400 });
        await t.waitLoaded(page, 24, 0);
        await t.waitLoaded(page, 8, 1);
        const starts = [a, b].map((s) => view(s, s.settings.start.row, s.settings.start.column));
        for (const [i, s] of [a, b].entries()) {
          const seen = t.whichFrame(await t.shownPixels(page, i), s.frames);
          assert.equal(seen.index, starts[i], `viewer ${i} shows its own start view`);
        }
        // The keys act on the focused viewer only.
        await page.evaluate(() => document.querySelectorAll("ovix-viewer")[1].focus());
        await page.keyboard.press("ArrowLeft");
        await t.waitView(page, b.settings.start.row, b.settings.start.column - 1, 1);
        assert.deepEqual(await viewerState(page, 0), { column: 0, row: 1, playing: false });
        assert.equal(await page.evaluate(() => Object.keys(customElements.get("ovix-viewer").sites).length), 2);
        assert.deepEqual(page.record.errors, []);
        await page.close();
        if (server) await server.close();
      });
    }
  }
});

describe("focus", () => {
  test("a click or a drag focuses without a ring, Tab with one; never on its own", async () => {
    const s = site("sample", sampleMovie());
    const page = await t.openPage(browser, s.url);
    await t.waitLoaded(page, 24);
    const focus = () => page.evaluate(() => {
      const v = document.querySelector("ovix-viewer");
      return { focused: document.activeElement === v, visible: v.matches(":focus-visible"), ring: getComputedStyle(v).outlineStyle };
    });
    assert.deepEqual(await focus(), { focused: false, visible: false, ring: "none" }, "not on its own");
    await page.keyboard.press("Tab");
    assert.deepEqual(await focus(), { focused: true, visible: true, ring: "solid" }, "after Tab");
    await page.evaluate(() => document.activeElement.blur());
    const box = await (await t.part(page, "canvas")).boundingBox();
    await page.mouse.click(box.x + 50, box.y + 50);
    assert.deepEqual(await focus(), { focused: true, visible: false, ring: "none" }, "after a click");
    await page.evaluate(() => document.activeElement.blur());
    await page.mouse.move(box.x + 50, box.y + 50);
    await page.mouse.down();
    await page.mouse.move(box.x + 120, box.y + 50, { steps: 5 });
    await page.mouse.up();
    assert.deepEqual(await focus(), { focused: true, visible: false, ring: "none" }, "after a drag");
    assert.equal(await page.evaluate(() => window.scrollY), 0);
    await page.close();
  });

  test("a touch drag focuses without a ring too", async () => {
    const s = site("sample", sampleMovie());
    const page = await t.openPage(browser, s.url, { touch: true });
    await t.waitLoaded(page, 24);
    const box = await (await t.part(page, "canvas")).boundingBox();
    await page.touchscreen.touchStart(box.x + 50, box.y + 50);
    for (let i = 1; i <= 5; i++) await page.touchscreen.touchMove(box.x + 50 + i * 14, box.y + 50);
    await page.touchscreen.touchEnd();
    const focus = await page.evaluate(() => {
      const v = document.querySelector("ovix-viewer");
      return { focused: document.activeElement === v, visible: v.matches(":focus-visible"), ring: getComputedStyle(v).outlineStyle };
    });
    assert.deepEqual(focus, { focused: true, visible: false, ring: "none" });
    await page.close();
  });
});

describe("the poster", () => {
  test("without JavaScript the poster shows in both pages", async () => {
    const s = site("big", bigMovie());
    const smallest = s.settings.sizes[s.settings.sizes.length - 1];
    for (const name of ["index.html", "embed.html"]) {
      const page = await browser.newPage();
      await page.setJavaScriptEnabled(false);
      await page.setViewport({ width: 800, height: 700 });
      await page.goto("file://" + path.join(s.outDir, name), { waitUntil: "load" });
      const img = await page.$eval("ovix-viewer img", (i) => ({
        natural: [i.naturalWidth, i.naturalHeight], shown: i.getBoundingClientRect().width > 100,
        src: i.getAttribute("src"),
      }));
      assert.deepEqual(img, { natural: [smallest.width, smallest.height], shown: true, src: "poster.jpg" }, name);
      await page.close();
    }
    const poster = fs.readFileSync(path.join(s.outDir, "poster.jpg"));
    const startFile = path.join(s.outDir, smallest.path, s.settings.frames[view(s, s.settings.start.row, s.settings.start.column)]);
    assert.ok(poster.equals(fs.readFileSync(startFile)), "the start view at the smallest size");
  });

  test("an element without a poster makes its own", async () => {
    const s = site("sample", sampleMovie());
    fs.writeFileSync(path.join(s.outDir, "bare.html"),
      '<!DOCTYPE html><meta charset="utf-8"><ovix-viewer src="./"></ovix-viewer><script src="ovix-viewer.js"></script>');
    const page = await t.openPage(browser, "file://" + path.join(s.outDir, "bare.html"));
    const src = await t.partEval(page, ".poster", (i) => i.src);
    assert.equal(src, "file://" + path.join(s.outDir, "poster.jpg"));
    await t.waitLoaded(page, 24);
    await t.assertShows(page, s.frames, view(s, 1, 0), "then the viewer");
    await page.close();
  });
});

describe("fit", () => {
  test("at 1280 x 800 the viewer is whole in the window and fills most of it", async () => {
    const s = site("big", bigMovie());
    const page = await t.openPage(browser, s.url, { width: 1280, height: 800 });
    await t.waitLoaded(page, 6);
    const fit = await page.evaluate(() => {
      const r = document.querySelector("ovix-viewer").shadowRoot;
      const stage = r.querySelector(".stage").getBoundingClientRect(), bar = r.querySelector(".bar").getBoundingClientRect();
      return { bottom: Math.max(stage.bottom, bar.bottom), right: stage.right, w: stage.width, h: stage.height };
    });
    assert.ok(fit.bottom <= 800 && fit.right <= 1280, `reaches ${fit.right} x ${fit.bottom}`);
    assert.ok(fit.w >= 0.6 * 1280 || fit.h >= 0.6 * 800, `${fit.w} x ${fit.h}`);
    assert.ok(Math.abs(fit.w / fit.h - 4 / 3) < 0.01);
    await page.close();
  });

  test("on a phone the canvas covers the box's exact device pixels, with no line at the edges", async () => {
    const s = site("big", bigMovie());
    const page = await t.openPage(browser, s.url, { width: 390, height: 844, scale: 3 });
    await t.waitLoaded(page, 6);
    const size = await t.partEval(page, "canvas", (c) => {
      const r = c.getBoundingClientRect();
      return { canvas: [c.width, c.height], box: [r.width * devicePixelRatio, r.height * devicePixelRatio] };
    });
    assert.ok(Math.abs(size.canvas[0] - size.box[0]) < 1 && Math.abs(size.canvas[1] - size.box[1]) < 1,
      JSON.stringify(size));
    // FFmpeg's test picture has no black row: the first and last rows of the
    // box show the frame.
    const shot = await (await t.part(page, "canvas")).screenshot({ type: "png" });
    const rgb = t.runOk(t.programs.ffmpeg, ["-v", "error", "-f", "png_pipe", "-i", "-", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], shot).out;
    const w = Math.round(size.box[0]), h = rgb.length / 3 / w;
    const rowMean = (y) => rgb.subarray(y * w * 3, (y + 1) * w * 3).reduce((a, v) => a + v, 0) / (w * 3);
    assert.ok(rowMean(0) > 20 && rowMean(h - 1) > 20, `edge rows ${rowMean(0)}, ${rowMean(h - 1)}`);
    await page.close();
  });
});

// ovix's movie of rendered turntable photos, 24 columns x 1 row of 960 x 720
// (sizes 960, 640 and 480), with `options`.
function turntableMovie(name, options = []) {
  const dir = path.join(work, "turntable-photos");
  if (!fs.existsSync(dir)) t.runOk(t.programs.renderDataset, [dir, "24", "1", "960", "720", "jpg"]);
  const movie = path.join(work, `${name}.mov`);
  if (!fs.existsSync(movie)) {
    fs.rmSync(path.join(dir, "output.mov"), { force: true });
    t.runOk(t.programs.ovix, [...options, dir, "1"], "");
    fs.renameSync(path.join(dir, "output.mov"), movie);
  }
  return movie;
}

describe("zoom and slow networks", () => {
  test("a zoom loads the shown view at the larger size first, then its neighbours, and draws from it", async () => {
    bigMovie();
    const dir = path.join(work, "big-photos-zoom");
    if (!fs.existsSync(dir)) {
      fs.cpSync(path.join(work, "big-photos"), dir, { recursive: true });
      fs.rmSync(path.join(dir, "output.mov"));
      t.runOk(t.programs.ovix, ["--zoom", dir, "2"], "");
    }
    const s = site("big-zoom", path.join(dir, "output.mov"));
    // A box of 468: 374 wanted, the 640 frames.
    const page = await t.openPage(browser, s.url, { width: 500, height: 2000 });
    await t.waitLoaded(page, 6);
    assert.deepEqual([...new Set(frameRequests(page).map((r) => r.split("/")[0]))], ["640"]);
    const before = frameRequests(page).length;
    await page.focus("ovix-viewer");
    for (let i = 0; i < 4; i++) await page.keyboard.press("=");  // 2.44 x: 915 wanted
    const { row, column } = s.settings.start;
    await page.waitForFunction(() => document.querySelector("ovix-viewer").shadowRoot.querySelector(".progress").hidden,
      { timeout: 20000 });
    // Each key press may ask for a larger size; of the 1280 frames the shown view's comes first, then its row's.
    const after = frameRequests(page).slice(before).filter((f) => f.startsWith("1280/"));
    assert.equal(after[0], `1280/${s.settings.frames[view(s, row, column)]}`, `first ${after}`);
    const near = [1, 5].map((c) => `1280/${s.settings.frames[view(s, row, (column + c) % 6)]}`);
    for (const f of near) assert.ok(after.slice(1, 5).includes(f), `${f} early in ${after}`);
    // Drawn from the 1280 frame: nearer FFmpeg's zoom of the full frame than of the 640 one.
    const frame = s.frames[view(s, row, column)];
    const k = 1.25 ** 4;
    const { box } = await centre(page);
    const want = t.zoomedFrame(frame, 1280, 960, k, box.width, box.height);
    const half = t.runOk(t.programs.ffmpeg, ["-v", "error", "-f", "rawvideo", "-pix_fmt", "rgb24",
      "-s", "1280x960", "-i", "-", "-vf", "scale=640:480:flags=area,scale=1280:960:flags=bilinear",
      "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], frame).out;
    const coarse = t.zoomedFrame(half, 1280, 960, k, box.width, box.height);
    // Compared where the two differ: the edges and the fine pattern.
    const shown = await t.shownPixels(page);
    let sharp = 0, blurred = 0, n = 0;
    for (let i = 0; i < shown.length; i++) {
      if (Math.abs(want[i] - coarse[i]) < 24) continue;
      sharp += Math.abs(shown[i] - want[i]), blurred += Math.abs(shown[i] - coarse[i]), n++;
    }
    assert.ok(n > 500, `${n} values that tell the sizes apart`);
    assert.ok(sharp < blurred, `sharper than the 640 frame: ${sharp / n} against ${blurred / n}`);
    await page.close();
  });

  test("Fast 3G on a phone: the poster is the first picture, a coarse pass, then a drag turns at once and stays", async () => {
    const s = site("slow-photos", turntableMovie("slow-photos"));
    const server = await t.serve(s.outDir);
    const page = await browser.newPage();
    const requests = [];
    page.on("request", (r) => requests.push(new URL(r.url()).pathname));
    await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, hasTouch: true, isMobile: true });
    const cdp = await page.createCDPSession();
    await cdp.send("Network.enable");
    await cdp.send("Network.setCacheDisabled", { cacheDisabled: true });
    await cdp.send("Network.emulateNetworkConditions",
      { offline: false, latency: 562, downloadThroughput: 180000, uploadThroughput: 84000 });
    await page.goto(server.base + "/index.html", { waitUntil: "domcontentloaded" });
    // Drawn from the poster, before any frame has come.
    await page.waitForFunction(() => {
      const v = document.querySelector("ovix-viewer");
      return v && v.shadowRoot && v.shadowRoot.querySelector(".stage.drawn");
    }, { timeout: 20000 });
    const frames = () => requests.map((p) => p.match(/\/(\d+)\/(\d+\.jpg)$/)).filter(Boolean).map((m) => `${m[1]}/${m[2]}`);
    const column = (f) => s.settings.frames.indexOf(f.split("/")[1]);
    assert.ok(requests.includes("/poster.jpg"));
    // 358 CSS pixels at 2: 573 wanted, the 640 frames; the coarse pass at 480.
    await page.waitForFunction(() => Number(document.querySelector("ovix-viewer").shadowRoot.querySelector(".stage")
      .dataset.loaded) >= 3, { timeout: 20000 });
    const first = frames();
    assert.deepEqual(first.slice(0, 2).map((f) => [f.split("/")[0], column(f)]).sort(), [["480", 16], ["480", 8]],
      `the coarse pass first: ${first}`);
    assert.ok(!first.some((f) => f.startsWith("960/")), "nothing larger than wanted");
    // A touch drag of nearly 8 columns to the right: the nearest view that is in, at once.
    const { box } = await centre(page);
    const perColumn = box.width * s.settings.panStep / s.settings.dragDegrees;
    const x = box.x + 20, y = box.y + box.height / 2;
    await page.touchscreen.touchStart(x, y);
    for (let i = 1; i <= 8; i++) await page.touchscreen.touchMove(x + perColumn * 7 * i / 8, y);
    const during = await page.evaluate(() => document.querySelector("ovix-viewer").column);
    await new Promise((r) => setTimeout(r, 150));
    await page.touchscreen.touchEnd();
    assert.equal(during, s.settings.dragReverseH ? 16 : 8, "turned at once to the loaded view nearest column 7");
    // Once the finger lifted, nothing turns by itself as more frames come.
    await page.waitForFunction(() => Number(document.querySelector("ovix-viewer").shadowRoot.querySelector(".stage")
      .dataset.loaded) >= 6, { timeout: 30000 });
    assert.equal(await page.evaluate(() => document.querySelector("ovix-viewer").column), during);
    await page.close();
    await server.close();
  });
});

describe("frames that cannot be loaded", () => {
  test("a missing size folder: the views come from the other sizes, with two failures at most", async () => {
    const s = site("big-no-854", bigMovie());
    fs.rmSync(path.join(s.outDir, s.settings.sizes[1].path), { recursive: true });
    const page = await t.openPage(browser, s.url, { width: 900, height: 2000 });  // wants 854
    await t.waitLoaded(page, 6);
    await page.waitForFunction(() => document.querySelector("ovix-viewer").shadowRoot.querySelector(".progress").hidden,
      { timeout: 20000 });
    for (let c = 0; c < s.settings.columns; c++) {
      await page.evaluate((col) => { document.querySelector("ovix-viewer").column = col; }, c);
      await t.waitView(page, s.settings.start.row, c);
      assert.equal(await t.whereText(page), `column ${c + 1} of 6, row 1 of 2`);
    }
    const pixels = await t.shownPixels(page);
    assert.ok(pixels.reduce((a, v) => a + v, 0) / pixels.length > 20, "not a black box");
    const failed = page.record.errors.filter((e) => e.startsWith("failed: "));
    assert.ok(failed.length <= 2 && failed.every((e) => e.includes("/854/")), `${failed}`);
    await page.close();
  });
});
