// Saves a picture of an exported page as Chromium shows it:
//   node screenshot.js SITE/index.html OUT.png [KEY...]
// after every view has loaded and the keys (such as ArrowLeft) were pressed.
"use strict";
const path = require("node:path");
const { launch } = require("./chromium");

(async () => {
  const [page, out, ...keys] = process.argv.slice(2);
  const browser = await launch();
  try {
    const tab = await browser.newPage();
    await tab.setViewport({ width: 640, height: 430 });
    await tab.goto("file://" + path.resolve(page), { waitUntil: "load" });
    await tab.waitForFunction(() => document.querySelector("#ovix progress").hidden);
    await tab.focus("#ovix");
    for (const key of keys) await tab.keyboard.press(key);
    await tab.screenshot({ path: out });
  } finally {
    await browser.close();
  }
})().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
