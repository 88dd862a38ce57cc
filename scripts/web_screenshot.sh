#!/usr/bin/env bash
# Saves docs/screenshots/web-page.png: the page that ovix-web makes of the
# sample object's movie, as headless Chromium shows it.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target ovix ovix-web render_sample

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/render_sample "$work/teapot-stand"
build/ovix "$work/teapot-stand" 3 </dev/null >/dev/null
build/ovix-web --title "The sample object" "$work/teapot-stand/output.mov" "$work/site"
mkdir -p docs/screenshots
node tests/web/browser/screenshot.js "$work/site/index.html" docs/screenshots/web-page.png \
  ArrowLeft ArrowLeft ArrowLeft
echo docs/screenshots/web-page.png
