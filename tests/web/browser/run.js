// Runs the browser tests with node's test runner. Exits 77, which ctest counts
// as a skip, when Chromium or puppeteer-core is not installed.
"use strict";
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const { chromiumPath } = require("./chromium");

let missing = "";
try {
  require.resolve("puppeteer-core");
  chromiumPath();
} catch (e) {
  missing = e.code === "MODULE_NOT_FOUND" ? "puppeteer-core is not installed (npm ci in tests/web)" : e.message;
}
if (missing) {
  console.log(`browser tests skipped: ${missing}; scripts/setup.sh installs it`);
  process.exit(77);
}
const tests = fs.readdirSync(__dirname).filter((f) => f.endsWith(".test.js")).map((f) => path.join(__dirname, f));
const run = spawnSync(process.execPath, ["--test", ...tests], { stdio: "inherit" });
process.exit(run.status === null ? 1 : run.status);
