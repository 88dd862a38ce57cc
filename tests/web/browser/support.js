// What the browser tests share: the programs under test, the frames FFmpeg
// decodes from a movie, the pixels a page shows, a static server on the
// loopback address, and pages that record every request and console error.
"use strict";
const assert = require("node:assert/strict");
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const { launch } = require("./chromium");

const programs = {
  ovix: process.env.OVIX || "ovix",
  ovixWeb: process.env.OVIX_WEB || "ovix-web",
  fixtures: process.env.OVIX_WEB_FIXTURES || "web_fixtures",
  ffmpeg: process.env.FFMPEG || "ffmpeg",
  renderSample: process.env.RENDER_SAMPLE || "render_sample",
  renderDataset: process.env.RENDER_DATASET || "render_dataset",
};

function run(program, args, input) {
  const result = spawnSync(program, args, { input: input || "", maxBuffer: 1 << 30 });
  if (result.error) throw result.error;
  return { status: result.status, out: result.stdout, err: result.stderr.toString() };
}

function runOk(program, args, input) {
  const result = run(program, args, input);
  assert.equal(result.status, 0, `${program} ${args.join(" ")}: ${result.err}`);
  return result;
}

function tempDir(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `ovix-web-${name}-`));
}

// Headless Chromium and a scratch directory for the tests of one file.
async function openBrowser(name) {
  const browser = await launch();
  return { browser, work: tempDir(name) };
}

// Closes what openBrowser opened and removes the scratch directory.
async function closeBrowser(browser, work) {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}

// The settings of the site in `outDir`, as its settings script hands them to
// the element.
function siteSettings(outDir) {
  const script = fs.readFileSync(path.join(outDir, "ovix-viewer.js"), "utf8");
  const settingsPath = JSON.parse(script.match(/\{"settingsPath":("[^"]*"),\n/)[1]);
  const text = fs.readFileSync(path.join(outDir, settingsPath), "utf8");
  const json = text.match(/^customElements\.get\("ovix-viewer"\)\.receive\(document\.currentScript, (.*)\);\n$/s);
  return JSON.parse(json[1]);
}

// Exports `movie` into `outDir` with ovix-web and returns the site's settings.
function exportSite(movie, outDir, options = []) {
  runOk(programs.ovixWeb, [...options, movie, outDir]);
  return siteSettings(outDir);
}

// Every frame of the movie's first video track as FFmpeg decodes it, RGB.
function decodeFrames(movie, width, height) {
  const raw = runOk(programs.ffmpeg, ["-v", "error", "-i", movie, "-map", "0:v:0",
    "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"]).out;
  const size = width * height * 3;
  const frames = [];
  for (let at = 0; at + size <= raw.length; at += size) frames.push(raw.subarray(at, at + size));
  return frames;
}

// A PNG as RGB pixels, decoded by FFmpeg.
function pngPixels(png) {
  return runOk(programs.ffmpeg, ["-v", "error", "-f", "png_pipe", "-i", "-",
    "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], png).out;
}

// FFmpeg's own zoom of a frame: the centre 1/k of it, scaled back up (to
// outWidth x outHeight when given).
function zoomedFrame(frame, width, height, k, outWidth = width, outHeight = height) {
  const w = Math.round(width / k), h = Math.round(height / k);
  return runOk(programs.ffmpeg, ["-v", "error", "-f", "rawvideo", "-pix_fmt", "rgb24",
    "-s", `${width}x${height}`, "-i", "-", "-vf",
    `crop=${w}:${h}:${(width - w) / 2}:${(height - h) / 2},scale=${outWidth}:${outHeight}:flags=bicubic`,
    "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], frame).out;
}

function meanDifference(a, b) {
  assert.equal(a.length, b.length, "pictures of different sizes");
  let sum = 0;
  for (let i = 0; i < a.length; i++) sum += Math.abs(a[i] - b[i]);
  return sum / a.length;
}

// The element `selector` inside the shadow tree of the page's viewer number `n`.
function part(page, selector, n = 0) {
  return page.evaluateHandle((sel, i) => document.querySelectorAll("ovix-viewer")[i].shadowRoot.querySelector(sel),
    selector, n);
}

// Runs `f` on the viewer's part `selector` in the page.
async function partEval(page, selector, f, ...args) {
  return (await part(page, selector)).evaluate(f, ...args);
}

// The pixels the page's canvas shows, at one CSS pixel per device pixel.
// The words over the picture (progress, the hint) are hidden meanwhile.
async function shownPixels(page, n = 0) {
  const canvas = await part(page, "canvas", n);
  const overlays = (hide, i) => {
    for (const e of document.querySelectorAll("ovix-viewer")[i].shadowRoot.querySelectorAll(".progress, .hint"))
      e.style.visibility = hide ? "hidden" : "";
  };
  await page.evaluate(overlays, true, n);
  const png = await canvas.screenshot({ type: "png" });
  await page.evaluate(overlays, false, n);
  return pngPixels(png);
}

// The index of the frame that `pixels` shows, and how far the others are.
function whichFrame(pixels, frames) {
  const differences = frames.map((f) => meanDifference(pixels, f));
  const best = differences.indexOf(Math.min(...differences));
  const others = differences.filter((_, i) => i !== best);
  return { index: best, difference: differences[best], next: Math.min(...others) };
}

// Asserts that the page shows frame `index` of `frames`, and no other.
async function assertShows(page, frames, index, label) {
  const pixels = await shownPixels(page);
  const seen = whichFrame(pixels, frames);
  assert.equal(seen.index, index, `${label}: shows frame ${seen.index}, not ${index}`);
  assert.ok(seen.difference < 3, `${label}: differs from frame ${index} by ${seen.difference}`);
  return pixels;
}

// A static server for `root` on 127.0.0.1 that records each path asked for;
// `hold(path)` may give a promise that the reply waits for.
async function serve(root, hold = () => null) {
  const requests = [];
  const types = { ".html": "text/html; charset=utf-8", ".jpg": "image/jpeg", ".js": "text/javascript" };
  const server = http.createServer(async (req, res) => {
    const url = decodeURIComponent(new URL(req.url, "http://127.0.0.1").pathname);
    requests.push(url);
    await hold(url);
    const file = path.join(root, path.normalize(url));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  return { base, requests, close: () => new Promise((resolve) => server.close(resolve)) };
}

// A page that records its requests, console messages and script errors.
async function openPage(browser, url, { width = 800, height = 700, scale = 1, touch = false, waitUntil = "load" } = {}) {
  const page = await browser.newPage();
  const record = { requests: [], errors: [] };
  page.on("request", (r) => record.requests.push(r.url()));
  page.on("console", (m) => { if (m.type() === "error" || m.type() === "warn") record.errors.push(m.text()); });
  page.on("pageerror", (e) => record.errors.push(e.message));
  page.on("requestfailed", (r) => record.errors.push(`failed: ${r.url()}`));
  await page.setViewport({ width, height, deviceScaleFactor: scale, hasTouch: touch, isMobile: false });
  await page.goto(url, { waitUntil });
  page.record = record;
  return page;
}

// Waits until `total` frames (or more) have come in for the page's viewer
// number `n`: a coarse pass may bring a view in twice.
async function waitLoaded(page, total, n = 0) {
  await page.waitForFunction((count, i) => {
    const v = document.querySelectorAll("ovix-viewer")[i];
    return v && v.shadowRoot && Number(v.shadowRoot.querySelector(".stage").dataset.loaded) >= count;
  }, { timeout: 20000 }, total, n);
}

// Waits until the viewer says it shows row `row`, column `column`.
async function waitView(page, row, column, n = 0) {
  await page.waitForFunction((r, c, i) => {
    const v = document.querySelectorAll("ovix-viewer")[i];
    return v.row === r && v.column === c;
  }, { timeout: 20000 }, row, column, n);
}

function whereText(page, n = 0) {
  return page.evaluate((i) => document.querySelectorAll("ovix-viewer")[i].shadowRoot.querySelector(".where").textContent, n);
}

module.exports = {
  programs, run, runOk, tempDir, openBrowser, closeBrowser, siteSettings, exportSite, decodeFrames, zoomedFrame, meanDifference,
  part, partEval, shownPixels, whichFrame, assertShows, serve, openPage, waitLoaded, waitView, whereText,
};
