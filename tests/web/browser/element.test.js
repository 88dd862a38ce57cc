// The element as a publisher's page scripts and styles it, in headless
// Chromium: a new src, the attributes of <model-viewer>, its events, the
// host page's CSS kept out and its custom properties and parts let in, and
// everything it added gone when it leaves the page.
"use strict";
const { test, describe, before, after } = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const fs = require("node:fs");
const t = require("./support");

let browser, work;
before(async () => ({ browser, work } = await t.openBrowser("element")));
after(() => t.closeBrowser(browser, work));

// ovix's movie of the sample object (24 x 3, 320 x 240) and its site, and a
// second site of libquicktime's 8 x 3 movie beside it.
function sites() {
  const object = path.join(work, "object");
  if (!fs.existsSync(path.join(object, "output.mov"))) {
    t.runOk(t.programs.renderSample, [object]);
    t.runOk(t.programs.ovix, [object, "3"], "");
    t.runOk(t.programs.fixtures, [path.join(work, "fixtures")]);
    t.exportSite(path.join(object, "output.mov"), path.join(work, "a"));
    t.exportSite(path.join(work, "fixtures", "lqt-zoom.mov"), path.join(work, "b"));
  }
  const one = (name, movie) => {
    const settings = t.siteSettings(path.join(work, name));
    return { settings, frames: t.decodeFrames(movie, settings.width, settings.height) };
  };
  return { a: one("a", path.join(object, "output.mov")), b: one("b", path.join(work, "fixtures", "lqt-zoom.mov")) };
}

// A page beside the sites with `body` in it, and the script of site a.
function page(name, body, head = "") {
  fs.writeFileSync(path.join(work, name), '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8">' +
    `<meta name="viewport" content="width=device-width, initial-scale=1"><link rel="icon" href="data:,">${head}</head>` +
    `<body>${body}<script src="a/ovix-viewer.js"></script></body></html>`);
  return "file://" + path.join(work, name);
}

const viewOf = (s, row, column) => row * s.settings.columns + column;

// The events of the viewer, as the page's document hears them bubble up.
async function recordEvents(tab) {
  await tab.evaluateOnNewDocument(() => {
    window.heard = [];
    for (const type of ["load", "error", "progress", "viewchange"]) {
      document.addEventListener(type, (e) => {
        if (e.target.localName === "ovix-viewer") window.heard.push({ type, detail: e.detail });
      });
    }
  });
}

describe("attributes and events", () => {
  let s;
  before(() => { s = sites(); });

  test("a new src loads the new site and the old one's work stops", async () => {
    const url = page("src.html", '<ovix-viewer src="a/"></ovix-viewer>');
    const tab = await t.openPage(browser, url);
    await t.waitLoaded(tab, 24);
    await tab.evaluate(() => document.querySelector("ovix-viewer").setAttribute("src", "b/"));
    await tab.waitForFunction(() => document.querySelector("ovix-viewer").columns === 8, { timeout: 20000 });
    const switched = tab.record.requests.length;
    await t.waitView(tab, 1, 2);
    await tab.waitForFunction(() => document.querySelector("ovix-viewer").shadowRoot.querySelector(".progress").hidden,
      { timeout: 20000 });
    await t.assertShows(tab, s.b.frames, viewOf(s.b, 1, 2), "site b's start view");
    assert.equal(await t.whereText(tab), "column 3 of 8, row 2 of 3");
    const later = tab.record.requests.slice(switched);
    assert.ok(later.length > 0 && later.every((u) => u.includes("/b/")), `asked after the switch: ${later}`);
    // The keys move the new site's viewer.
    await tab.focus("ovix-viewer");
    await tab.keyboard.press("ArrowRight");
    await t.waitView(tab, 1, 3);
    assert.deepEqual(tab.record.errors, []);
    await tab.close();
  });

  test("load once the start view is drawn, progress up to 1 for the start row, error for a frame and for settings", async () => {
    fs.rmSync(path.join(work, "a-lost"), { recursive: true, force: true });
    fs.cpSync(path.join(work, "a"), path.join(work, "a-lost"), { recursive: true });
    const lost = s.a.settings.sizes[0].path + s.a.settings.frames[viewOf(s.a, 1, 5)];
    fs.rmSync(path.join(work, "a-lost", lost));
    const url = page("events.html", '<ovix-viewer src="a-lost/"></ovix-viewer><ovix-viewer src="nowhere/"></ovix-viewer>');
    const tab = await browser.newPage();
    await recordEvents(tab);
    await tab.goto(url, { waitUntil: "load" });
    await tab.waitForFunction(() => window.heard.some((e) => e.type === "progress" && e.detail.totalProgress === 1),
      { timeout: 20000 });
    await tab.waitForFunction(() => window.heard.some((e) => e.type === "error" && e.detail.type === "settings"),
      { timeout: 20000 });
    const heard = await tab.evaluate(() => window.heard);
    assert.equal(heard.filter((e) => e.type === "load").length, 1, "one load");
    const shares = heard.filter((e) => e.type === "progress").map((e) => e.detail.totalProgress);
    assert.ok(shares.length >= 3 && shares.every((p, i) => i === 0 || p >= shares[i - 1]), `${shares}`);
    assert.equal(shares[shares.length - 1], 1);
    const errors = heard.filter((e) => e.type === "error").map((e) => [e.detail.type, e.detail.column, e.detail.row]);
    assert.deepEqual(errors.sort(), [["frame", 5, 1], ["settings", undefined, undefined]]);
    assert.equal(await tab.evaluate(() => document.querySelectorAll("ovix-viewer")[1].shadowRoot.querySelector(".where")
      .textContent), "The viewer's settings could not be loaded");
    await tab.close();
  });

  test("alt names it; loading=\"eager\" starts at once below the fold; reveal=\"interaction\" keeps the poster until a click", async () => {
    const url = page("attributes.html", '<div style="height:4000px"></div>' +
      '<ovix-viewer src="a/" alt="The sample object" loading="eager" reveal="interaction"></ovix-viewer>');
    const tab = await t.openPage(browser, url);
    await t.waitLoaded(tab, 24);
    assert.equal(await tab.$eval("ovix-viewer", (v) => v.getAttribute("aria-label")), "The sample object");
    assert.equal(await t.partEval(tab, ".stage", (e) => e.classList.contains("drawn")), false, "the poster stays");
    await tab.evaluate(() => document.querySelector("ovix-viewer").scrollIntoView());
    const box = await (await t.part(tab, ".stage")).boundingBox();
    await tab.mouse.click(box.x + 40, box.y + 40);
    await tab.waitForFunction(() => document.querySelector("ovix-viewer").shadowRoot.querySelector(".stage.drawn"));
    await tab.evaluate(() => document.querySelector("ovix-viewer").setAttribute("alt", "Another name"));
    assert.equal(await tab.$eval("ovix-viewer", (v) => v.getAttribute("aria-label")), "Another name");
    await tab.close();
  });

  test("auto-rotate plays from the page, at rotation-per-second", async () => {
    const url = page("rotate.html", '<ovix-viewer src="a/" auto-rotate rotation-per-second="90deg"></ovix-viewer>');
    const tab = await browser.newPage();
    await recordEvents(tab);
    await tab.goto(url, { waitUntil: "load" });
    await t.waitLoaded(tab, 24);
    assert.equal(await tab.evaluate(() => document.querySelector("ovix-viewer").playing), true);
    // 90 degrees a second of 15 a view: 6 views a second, on the page's own clock.
    const seen = await tab.evaluate(() => new Promise((resolve) => {
      const v = document.querySelector("ovix-viewer"), t0 = performance.now();
      let turns = 0;
      v.addEventListener("viewchange", () => turns++);
      const f = () => (performance.now() - t0 >= 2000 ? resolve(turns) : requestAnimationFrame(f));
      requestAnimationFrame(f);
    }));
    assert.ok(seen >= 10 && seen <= 14, `${seen} views in 2 s`);
    await tab.close();
  });

  test("with reduced motion a flick stops where the finger left it", async () => {
    const url = page("calm.html", '<ovix-viewer src="a/"></ovix-viewer>');
    const tab = await browser.newPage();
    await tab.emulateMediaFeatures([{ name: "prefers-reduced-motion", value: "reduce" }]);
    await tab.goto(url, { waitUntil: "load" });
    await t.waitLoaded(tab, 24);
    const box = await (await t.part(tab, "canvas")).boundingBox();
    const perColumn = box.width * s.a.settings.panStep / s.a.settings.dragDegrees;
    const x = box.x + 40, y = box.y + box.height / 2;
    const cdp = await tab.createCDPSession();
    const start = Date.now() / 1000;
    const mouse = (type, i, dx) => cdp.send("Input.dispatchMouseEvent", {
      type, x: x + dx, y, button: "left", buttons: type === "mouseReleased" ? 0 : 1,
      clickCount: 1, timestamp: start + i * 0.016,
    });
    await mouse("mousePressed", 0, 0);
    for (let i = 1; i <= 4; i++) await mouse("mouseMoved", i, i * perColumn * 0.55);
    await mouse("mouseReleased", 5, 4 * perColumn * 0.55);
    await tab.evaluate(() => new Promise((r) => { let n = 30; const f = () => (--n ? requestAnimationFrame(f) : r()); f(); }));
    // 2.2 columns dragged; the same flick coasts three more without the wish.
    await t.assertShows(tab, s.a.frames, viewOf(s.a, 1, 2), "no coast");
    await tab.close();
  });
});

describe("in a publisher's page", () => {
  let s;
  before(() => { s = sites(); });

  // The contrast of two CSS colours, as WCAG counts it.
  function contrast(a, b) {
    const lum = (c) => {
      const [r, g, bl] = c.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number).map((v) => {
        v /= 255;
        return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
    };
    const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p);
    return (x + 0.05) / (y + 0.05);
  }

  const look = (tab) => tab.evaluate(() => {
    const v = document.querySelector("ovix-viewer"), r = v.shadowRoot;
    const style = (q) => getComputedStyle(r.querySelector(q));
    const box = (q) => r.querySelector(q).getBoundingClientRect();
    const where = r.querySelector(".where"), host = v.getBoundingClientRect();
    return {
      label: { size: style(".where").fontSize, color: style(".where").color, background: style(".box").backgroundColor },
      button: { size: style(".play").fontSize, height: box(".play").height, width: box(".play").width,
        color: style(".play").color, background: style(".play").backgroundColor },
      poster: { border: style(".poster").borderTopWidth, padding: style(".poster").paddingTop },
      slotted: v.querySelector("img") ? v.querySelector("img").getBoundingClientRect().width : 0,
      labelWhole: where.scrollWidth <= where.clientWidth + 1 && box(".where").right <= host.right + 0.5,
    };
  });

  test("a dark page with html { font-size: 62.5% } and a rule for every img: the viewer keeps its sizes, takes its custom properties and parts", async () => {
    const head = "<style>html { font-size: 62.5% } body { margin: 0; background: #111; color: #eee }" +
      " img { border: 3px solid red; padding: 6px }" +
      " ovix-viewer { --ovix-background: #111; --ovix-color: #e8e8e8; --ovix-accent: #ffb000; --ovix-font: serif }" +
      " ovix-viewer::part(button) { border-radius: 0 } ovix-viewer::part(label) { letter-spacing: 1px }</style>";
    const url = page("dark.html", '<ovix-viewer src="a/" alt="The sample object">' +
      '<img src="a/poster.jpg" alt="The sample object" width="320" height="240"></ovix-viewer>', head);
    const tab = await t.openPage(browser, url, { width: 390, height: 700 });
    await t.waitLoaded(tab, 24);
    const dark = await look(tab);
    assert.equal(dark.label.size, "14px", "no rem inside");
    assert.equal(dark.button.size, "14px");
    assert.ok(contrast(dark.label.color, dark.label.background) >= 4.5, JSON.stringify(dark.label));
    assert.ok(contrast(dark.button.color, dark.button.background) >= 4.5, JSON.stringify(dark.button));
    assert.deepEqual(dark.poster, { border: "0px", padding: "0px" }, "the host's img rule stays out");
    assert.equal(dark.slotted, 0, "the page's own img hides once the element runs");
    assert.equal(dark.labelWhole, true);
    assert.equal(await t.partEval(tab, ".play", (b) => getComputedStyle(b).borderTopLeftRadius), "0px", "::part(button)");
    assert.equal(await t.partEval(tab, ".where", (b) => getComputedStyle(b).letterSpacing), "1px", "::part(label)");
    assert.match(await t.partEval(tab, ".where", (b) => getComputedStyle(b).fontFamily), /serif/);
    await tab.keyboard.press("Tab");
    assert.equal(await tab.$eval("ovix-viewer", (v) => getComputedStyle(v).outlineColor), "rgb(255, 176, 0)");
    await tab.close();

    // The defaults, on a page that sets nothing: still 4.5 : 1.
    const plain = await t.openPage(browser, page("plain.html", '<ovix-viewer src="a/"></ovix-viewer>'));
    await t.waitLoaded(plain, 24);
    const light = await look(plain);
    assert.ok(contrast(light.label.color, light.label.background) >= 4.5, JSON.stringify(light.label));
    assert.ok(contrast(light.button.color, light.button.background) >= 4.5, JSON.stringify(light.button));
    await plain.close();
  });

  test("on a touch screen the buttons are at least 44 x 44 and the label is whole", async () => {
    const url = page("touch.html", '<ovix-viewer src="a/"></ovix-viewer>', "<style>html { font-size: 62.5% }</style>");
    const tab = await t.openPage(browser, url, { width: 320, height: 640, scale: 2, touch: true });
    await t.waitLoaded(tab, 24);
    const shown = await look(tab);
    assert.ok(shown.button.height >= 44 && shown.button.width >= 44, JSON.stringify(shown.button));
    assert.equal(shown.labelWhole, true);
    await tab.close();
  });

  test("leaving the page takes every listener and observer it added with it", async () => {
    const url = page("gone.html", '<ovix-viewer src="a/"></ovix-viewer>');
    const tab = await browser.newPage();
    await tab.evaluateOnNewDocument(() => {
      // What the page's scripts add, from the moment the viewer's script runs.
      window.added = [];
      const add = EventTarget.prototype.addEventListener, remove = EventTarget.prototype.removeEventListener;
      EventTarget.prototype.addEventListener = function (type, f, options) {
        window.added.push({ target: this, type, f, signal: options && options.signal, removed: false });
        return add.call(this, type, f, options);
      };
      EventTarget.prototype.removeEventListener = function (type, f, options) {
        for (const a of window.added) if (a.target === this && a.type === type && a.f === f) a.removed = true;
        return remove.call(this, type, f, options);
      };
      window.observing = 0;
      for (const name of ["IntersectionObserver", "ResizeObserver"]) {
        const Real = window[name];
        window[name] = class extends Real {
          observe(...a) { if (!this.watching) window.observing++, this.watching = true; return super.observe(...a); }
          disconnect() { if (this.watching) window.observing--, this.watching = false; return super.disconnect(); }
        };
      }
    });
    await tab.goto(url, { waitUntil: "load" });
    await t.waitLoaded(tab, 24);
    const before = await tab.evaluate(() => ({
      outside: window.added.filter((a) => a.target === document || a.target === window).length,
      observing: window.observing,
    }));
    assert.ok(before.outside >= 2 && before.observing >= 2, JSON.stringify(before));
    await tab.evaluate(() => document.querySelector("ovix-viewer").remove());
    const left = await tab.evaluate(() => ({
      listening: window.added.filter((a) => !a.removed && !(a.signal && a.signal.aborted) &&
        a.type !== "load" && a.type !== "error").map((a) => `${a.target.constructor.name} ${a.type}`),
      observing: window.observing,
    }));
    assert.deepEqual(left, { listening: [], observing: 0 });
    await tab.close();
  });
});
