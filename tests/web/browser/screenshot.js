// Saves a picture of an exported page as Chromium shows it:
//   node screenshot.js SITE/index.html OUT.png [WIDTHxHEIGHT[@SCALE]] [KEY...]
// after the start row has loaded and the keys (such as ArrowLeft) were
// pressed, and the viewer shows the view they ask for.
"use strict";
const path = require("node:path");
const { launch } = require("./chromium");

(async () => {
  const [page, out, ...rest] = process.argv.slice(2);
  const size = rest.length && /^\d+x\d+(@\d+)?$/.test(rest[0]) ? rest.shift() : "640x430";
  const [, width, height, scale] = size.match(/^(\d+)x(\d+)(?:@(\d+))?$/);
  const browser = await launch();
  try {
    const tab = await browser.newPage();
    await tab.setViewport({ width: +width, height: +height, deviceScaleFactor: +(scale || 1) });
    await tab.goto("file://" + path.resolve(page), { waitUntil: "load" });
    const idle = () => tab.waitForFunction(() => {
      const v = document.querySelector("ovix-viewer");
      const root = v && v.shadowRoot;
      return root && root.querySelector(".stage.drawn") && root.querySelector(".progress").hidden;
    }, { timeout: 60000 });
    await idle();
    await tab.focus("ovix-viewer");
    for (const key of rest) await tab.keyboard.press(key);
    await idle();
    await tab.evaluate(() => document.activeElement.blur());
    await tab.screenshot({ path: out });
  } finally {
    await browser.close();
  }
})().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
