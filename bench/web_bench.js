// The web site's figures in headless Chromium, for bench/web.sh:
//   node bench/web_bench.js L_SITE M_SITE LZ_SITE
// L_SITE and M_SITE are the sites of L and M, LZ_SITE that of L converted
// with --zoom. Each site is served by a static server on the loopback
// address, with the browser's cache off; networks are throttled through
// DevTools and touch drags are touch events. Prints one line per figure:
// name, value, target, ok.
"use strict";
const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");
const { launch } = require("../tests/web/browser/chromium");

const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const desktop = { width: 1280, height: 800, deviceScaleFactor: 1 };
const wide = { width: 1920, height: 1080, deviceScaleFactor: 1 };
const fast3G = { offline: false, latency: 562, downloadThroughput: 180000, uploadThroughput: 84000 };
const fourG = { offline: false, latency: 150, downloadThroughput: 1000000, uploadThroughput: 1000000 };

function serve(root) {
  const types = { ".html": "text/html; charset=utf-8", ".jpg": "image/jpeg", ".js": "text/javascript" };
  const server = http.createServer((req, res) => {
    const file = path.join(root, path.normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404);
      return res.end();
    }
    res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream", "Cache-Control": "no-store" });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve({
    base: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)),
  })));
}

// A tab with the cache off, counting the bytes that arrive and the frames
// that finished (with when, on the page's clock), and noting when the start
// view is first on the screen (the poster or the viewer's canvas) and when
// the viewer first draws.
async function openTab(browser, viewport, network) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const cdp = await page.createCDPSession();
  await cdp.send("Network.enable");
  await cdp.send("Network.setCacheDisabled", { cacheDisabled: true });
  if (network) await cdp.send("Network.emulateNetworkConditions", network);
  page.bytes = 0;
  page.frames = [];
  const urls = {};
  cdp.on("Network.requestWillBeSent", (e) => { urls[e.requestId] = e.request.url; });
  cdp.on("Network.loadingFinished", (e) => {
    page.bytes += e.encodedDataLength;
    const m = (urls[e.requestId] || "").match(/\/(\d+)\/(\d+\.jpg)$/);
    if (m) page.frames.push({ width: Number(m[1]), name: m[2] });
  });
  page.cdp = cdp;
  await page.evaluateOnNewDocument(() => {
    const look = () => {
      const v = document.querySelector("ovix-viewer");
      const root = v && v.shadowRoot;
      const own = root && root.querySelector(".poster"), slotted = v && v.querySelector("img");
      const poster = [own, slotted].some((i) => i && i.complete && i.naturalWidth > 0 && i.getBoundingClientRect().width > 0);
      if (window.__shown === undefined && (poster || (root && root.querySelector(".stage.drawn")))) window.__shown = performance.now();
      if (root && root.querySelector(".stage.drawn")) window.__drawn = performance.now();
      else requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  });
  return page;
}

const state = (page) => page.evaluate(() => {
  const v = document.querySelector("ovix-viewer");
  return { column: v.column, row: v.row, columns: v.columns };
});

function settingsOf(site) {
  const script = fs.readFileSync(path.join(site, "ovix-viewer.js"), "utf8");
  const at = JSON.parse(script.match(/\{"settingsPath":("[^"]*"),\n/)[1]);
  const text = fs.readFileSync(path.join(site, at), "utf8");
  return JSON.parse(text.slice(text.indexOf("{"), text.lastIndexOf("}") + 1));
}

function report(name, value, target, ok) {
  console.log(`${name.padEnd(48)} ${String(value).padStart(14)}  ${target.padEnd(12)} ${ok ? "yes" : "NO"}`);
}

async function waitFor(page, f, ...args) {
  await page.waitForFunction(f, { timeout: 120000, polling: "raf" }, ...args);
}

// Waits until no request has been under way for a second.
function settled(page) { return page.waitForNetworkIdle({ idleTime: 1000, timeout: 300000 }); }

async function canvasBox(page) {
  return (await page.evaluateHandle(() => document.querySelector("ovix-viewer").shadowRoot.querySelector("canvas"))).boundingBox();
}

// A touch drag of a quarter of the box to the right, held still at its end.
async function touchDrag(page) {
  const box = await canvasBox(page);
  const x = box.x + box.width / 4, y = box.y + box.height / 2;
  await page.touchscreen.touchStart(x, y);
  for (let i = 1; i <= 6; i++) await page.touchscreen.touchMove(x + box.width / 4 * i / 6, y);
  await page.evaluate(() => new Promise((r) => { const t0 = performance.now(); const f = () => (performance.now() - t0 > 120 ? r() : requestAnimationFrame(f)); f(); }));
  await page.touchscreen.touchEnd();
}

(async () => {
  const [lSite, mSite, zSite] = process.argv.slice(2).map((p) => path.resolve(p));
  const browser = await launch();
  try {
    const l = await serve(lSite), lSettings = settingsOf(lSite);

    // Fast 3G, phone, L: the start view on the screen (the poster counts)
    // and drawn by the viewer, then a touch drag at 4 s.
    {
      const page = await openTab(browser, phone, fast3G);
      await page.goto(l.base + "/index.html", { waitUntil: "domcontentloaded" });
      await waitFor(page, () => window.__drawn !== undefined);
      const { shown, drawn } = await page.evaluate(() => ({ shown: window.__shown, drawn: window.__drawn }));
      report("Fast 3G phone L: start view shown (s)", (shown / 1000).toFixed(2), "<= 1.5", shown <= 1500);
      report("Fast 3G phone L: start view drawn (s)", (drawn / 1000).toFixed(2), "<= 2.5", drawn <= 2500);
      await waitFor(page, () => performance.now() >= 4000);
      const before = await state(page);
      await touchDrag(page);
      const after = await state(page);
      const ok = after.row === before.row && after.column !== before.column;
      report("Fast 3G phone L: touch drag at 4 s shows column", `${before.column + 1} -> ${after.column + 1}`, "another", ok);
      await page.close();
    }

    // "4G", phone, L: the start view drawn, and the bytes once loading settles.
    {
      const page = await openTab(browser, phone, fourG);
      await page.goto(l.base + "/index.html", { waitUntil: "domcontentloaded" });
      await waitFor(page, () => window.__drawn !== undefined);
      const drawn = await page.evaluate(() => window.__drawn);
      report("4G phone L: start view drawn (s)", (drawn / 1000).toFixed(2), "<= 0.6", drawn <= 600);
      await settled(page);
      report("4G phone L: bytes once loading settles (MB)", (page.bytes / 1e6).toFixed(2), "<= 5", page.bytes <= 5e6);
      const before = await state(page);
      await touchDrag(page);
      const after = await state(page);
      report("4G phone L: touch drag shows column", `${before.column + 1} -> ${after.column + 1}`, "another",
        after.column !== before.column);
      await page.close();
    }

    // Desktop 1920 x 1080, L: the bytes once loading settles, and how much
    // the frames drawn are enlarged: the box's device width against the
    // largest frame in of each view of the start row.
    {
      const page = await openTab(browser, wide);
      await page.goto(l.base + "/index.html", { waitUntil: "load" });
      await settled(page);
      report("desktop 1920 L: bytes once loading settles (MB)", (page.bytes / 1e6).toFixed(2), "<= 10", page.bytes <= 10e6);
      const box = await canvasBox(page);
      const fitted = Math.min(box.width / lSettings.width, box.height / lSettings.height) * lSettings.width;
      const row = (lSettings.defaultState * lSettings.rows + lSettings.start.row) * lSettings.columns;
      let most = 0;
      for (let c = 0; c < lSettings.columns; c++) {
        const name = lSettings.frames[row + c];
        const widths = page.frames.filter((f) => f.name === name).map((f) => f.width);
        if (name === lSettings.frames[row + lSettings.start.column]) widths.push(lSettings.sizes[lSettings.sizes.length - 1].width);
        most = Math.max(most, fitted / Math.max(...widths, 1));
      }
      report("desktop 1920 L: frames drawn enlarged at most (x)", most.toFixed(2), "<= 1.25", most <= 1.25);
      await page.close();
    }

    // Zoom to 4 x on L (with --zoom) at 1280 x 800: the 1920 frame of the
    // shown view in, after the wheel.
    {
      const z = await serve(zSite), zSettings = settingsOf(zSite);
      const page = await openTab(browser, desktop);
      await page.goto(z.base + "/index.html", { waitUntil: "load" });
      await settled(page);
      const box = await canvasBox(page);
      const { column, row } = await state(page);
      const name = zSettings.frames[(zSettings.defaultState * zSettings.rows + row) * zSettings.columns + column];
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      const t0 = Date.now();
      await page.mouse.wheel({ deltaY: -Math.log(4) / 0.002 });
      const largest = zSettings.sizes[0].width;
      while (!page.frames.some((f) => f.width === largest && f.name === name) && Date.now() - t0 < 10000)
        await new Promise((r) => setTimeout(r, 10));
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const took = (Date.now() - t0) / 1000;
      report(`zoom 4 x, 1280 x 800, L: the ${largest} frame drawn (s)`, took.toFixed(2), "<= 2", took <= 2);
      await page.close();
      await z.close();
    }
    await l.close();

    // Desktop 1280 x 800: M and L fit inside the window and fill 60 % of it.
    for (const [name, site] of [["M", mSite], ["L", lSite]]) {
      const server = await serve(site), cfg = settingsOf(site);
      const page = await openTab(browser, desktop);
      await page.goto(server.base + "/index.html", { waitUntil: "load" });
      await waitFor(page, () => window.__drawn !== undefined);
      const fit = await page.evaluate(() => {
        const r = document.querySelector("ovix-viewer").shadowRoot;
        const s = r.querySelector(".stage").getBoundingClientRect(), b = r.querySelector(".bar").getBoundingClientRect();
        return { bottom: Math.max(s.bottom, b.bottom), right: Math.max(s.right, b.right), w: s.width, h: s.height };
      });
      const inside = fit.bottom <= 800 && fit.right <= 1280;
      const share = Math.max(fit.w / 1280, fit.h / 800);
      report(`desktop ${name} (${cfg.width} x ${cfg.height}): box, share of window`,
        `${Math.round(fit.w)}x${Math.round(fit.h)} ${Math.round(share * 100)}%`, "inside, 60%", inside && share >= 0.6);
      await page.close();
      await server.close();
    }
  } finally {
    await browser.close();
  }
})().catch((e) => {
  console.error(e.stack || e.message);
  process.exit(1);
});
