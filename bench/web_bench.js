// The web site's figures in headless Chromium, for bench/web.sh:
//   node bench/web_bench.js L_SITE M_SITE
// Each site is served by a static server on the loopback address, with the
// browser's cache off. Prints one line per figure: name, value, target, ok.
"use strict";
const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");
const { launch } = require("../tests/web/browser/chromium");

const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const desktop = { width: 1280, height: 800, deviceScaleFactor: 1 };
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

// A tab with the cache off, counting the bytes that arrive and noting when
// the viewer first draws (on the page's own clock, from navigation).
async function openTab(browser, viewport, network) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const cdp = await page.createCDPSession();
  await cdp.send("Network.enable");
  await cdp.send("Network.setCacheDisabled", { cacheDisabled: true });
  if (network) await cdp.send("Network.emulateNetworkConditions", network);
  page.bytes = 0;
  cdp.on("Network.loadingFinished", (e) => { page.bytes += e.encodedDataLength; });
  await page.evaluateOnNewDocument(() => {
    const look = () => {
      const v = document.querySelector("ovix-viewer");
      if (v && v.shadowRoot && v.shadowRoot.querySelector(".stage.drawn")) window.__drawn = performance.now();
      else requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  });
  return page;
}

const loaded = (page) => page.evaluate(() => Number(document.querySelector("ovix-viewer").shadowRoot.querySelector(".stage").dataset.loaded || 0));
const state = (page) => page.evaluate(() => {
  const v = document.querySelector("ovix-viewer");
  return { column: v.column, row: v.row, columns: v.columns };
});

// Whether the canvas shows view (row, column) as its frame file at the size
// in use draws it: the mean difference per channel of the two pictures.
function shownDifference(page, settings, row, column) {
  return page.evaluate(async (cfg, r, c) => {
    const v = document.querySelector("ovix-viewer"), canvas = v.shadowRoot.querySelector("canvas");
    const base = location.href.replace(/[^/]*$/, "");
    // The size the viewer picks: the box at the screen's density, at most 2.
    const need = canvas.width / devicePixelRatio * Math.min(devicePixelRatio, 2);
    const size = [...cfg.sizes].reverse().find((z) => z.width >= need - 0.5) || cfg.sizes[0];
    const img = new Image();
    img.src = base + size.path + cfg.frames[(cfg.defaultState * cfg.rows + r) * cfg.columns + c];
    await img.decode();
    const ref = document.createElement("canvas");
    ref.width = canvas.width;
    ref.height = canvas.height;
    const k = Math.min(ref.width / cfg.width, ref.height / cfg.height), w = cfg.width * k, h = cfg.height * k;
    const g = ref.getContext("2d");
    g.imageSmoothingQuality = "high";
    g.drawImage(img, (ref.width - w) / 2, (ref.height - h) / 2, w, h);
    const a = ref.getContext("2d").getImageData(0, 0, ref.width, ref.height).data;
    const b = canvas.getContext("2d").getImageData(0, 0, ref.width, ref.height).data;
    let sum = 0;
    for (let i = 0; i < a.length; i += 4) sum += Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]);
    return sum / (a.length / 4 * 3);
  }, settings, row, column);
}

function settingsOf(site) {
  const script = fs.readFileSync(path.join(site, "ovix-viewer.js"), "utf8");
  const at = JSON.parse(script.match(/\{"settingsPath":("[^"]*"),\n/)[1]);
  const text = fs.readFileSync(path.join(site, at), "utf8");
  return JSON.parse(text.slice(text.indexOf("{"), text.lastIndexOf("}") + 1));
}

function report(name, value, target, ok) {
  console.log(`${name.padEnd(44)} ${String(value).padStart(10)}  ${target.padEnd(12)} ${ok ? "yes" : "NO"}`);
}

async function waitFor(page, f, ...args) {
  await page.waitForFunction(f, { timeout: 120000, polling: "raf" }, ...args);
}

(async () => {
  const [lSite, mSite] = process.argv.slice(2).map((p) => path.resolve(p));
  const browser = await launch();
  try {
    const l = await serve(lSite), lSettings = settingsOf(lSite);

    // Phone, L, unthrottled: the weight once loading settles, and every view
    // of the start row can still be shown.
    {
      const page = await openTab(browser, phone);
      await page.goto(l.base + "/index.html", { waitUntil: "load" });
      await waitFor(page, (n) => Number(document.querySelector("ovix-viewer").shadowRoot.querySelector(".stage").dataset.loaded) >= n, lSettings.columns);
      await page.waitForNetworkIdle({ idleTime: 500 });
      report("phone L: bytes once loading settles (MB)", (page.bytes / 1e6).toFixed(1), "<= 15", page.bytes <= 15e6);
      const { columns } = await state(page);
      let every = true;
      for (let c = 0; c < columns; c++) {
        await page.evaluate((col) => { document.querySelector("ovix-viewer").column = col; }, c);
        const s = await state(page);
        if (s.column !== c) every = false;
      }
      report("phone L: start row views that can be shown", `${every ? columns : "not all"}`, `${columns}`, every);
      await page.close();
    }

    // "4G", L, phone: the start view drawn, and a drag at 4 s that shows
    // another view of the start row.
    {
      const page = await openTab(browser, phone, fourG);
      await page.goto(l.base + "/index.html", { waitUntil: "domcontentloaded" });
      await waitFor(page, () => window.__drawn !== undefined);
      const drawn = await page.evaluate(() => window.__drawn);
      report("4G phone L: start view drawn (s)", (drawn / 1000).toFixed(2), "<= 1.2", drawn <= 1200);
      await waitFor(page, () => performance.now() >= 4000);
      const before = await state(page);
      const box = await (await page.evaluateHandle(() => document.querySelector("ovix-viewer").shadowRoot.querySelector("canvas"))).boundingBox();
      const x = box.x + box.width / 2, y = box.y + box.height / 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + box.width / 4, y, { steps: 6 });
      // Held still before the release, so that it does not coast on.
      await page.evaluate(() => new Promise((r) => { const t0 = performance.now(); const f = () => (performance.now() - t0 > 120 ? r() : requestAnimationFrame(f)); f(); }));
      await page.mouse.up();
      await waitFor(page, (c) => document.querySelector("ovix-viewer").column !== c, before.column);
      const at = await page.evaluate(() => performance.now());
      const after = await state(page);
      const difference = await shownDifference(page, lSettings, after.row, after.column);
      const still = await state(page);
      const ok = after.row === before.row && after.column !== before.column && difference < 3 &&
        still.column === after.column && at < 4500;
      report("4G phone L: drag at 4 s shows column (shown by)", `${after.column + 1} (${(at / 1000).toFixed(2)} s)`,
        "another", ok);
      report("4G phone L: picture against that view's frame", difference.toFixed(2), "< 3", difference < 3);
      await page.close();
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
