// Debian's Chromium, headless, driven by puppeteer-core. No browser is
// downloaded: the one on the system is used, or CHROMIUM names another.
"use strict";
const fs = require("fs");

function chromiumPath() {
  const candidates = [process.env.CHROMIUM, "/usr/bin/chromium", "/usr/bin/chromium-browser"];
  const found = candidates.find((p) => p && fs.existsSync(p));
  if (!found) throw new Error("no Chromium found (install Debian's chromium package or set CHROMIUM)");
  return found;
}

async function launch() {
  const puppeteer = require("puppeteer-core");
  const args = ["--disable-gpu", "--font-render-hinting=none", "--hide-scrollbars"];
  // Chromium's sandbox cannot start as root.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return puppeteer.launch({ executablePath: chromiumPath(), headless: true, args });
}

module.exports = { chromiumPath, launch };
