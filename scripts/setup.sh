#!/usr/bin/env bash
# Installs everything ovix needs to build, run and test on Debian 12.
# Safe to run again: when everything is present it does nothing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libwxgtk3.2-dev          # the toolkit: images, dialog, HTML preview
  libjpeg62-turbo-dev      # JPEG decoding and encoding of frames (the libjpeg API)
  libturbojpeg0-dev        # the benchmark's codec floor, and the tests' comparison encoder
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
                           # decoding frames of codecs other than JPEG (ovix-inspect, ovix-web)
  libpng-dev               # the benchmark's data sets and PNG floor
  time                     # /usr/bin/time: peak memory in the benchmark
  libgtest-dev             # unit tests
  ffmpeg                   # ffprobe/ffmpeg read the movies back in the tests
  libquicktime-dev         # a QuickTime VR reader for the tests
  libquicktime2            # ... with its codec plugins (lqt_mjpeg decodes the JPEG frames)
  valgrind                 # sees writes past a buffer in libraries the sanitizers do not instrument
  jq                       # reads ovix-inspect's JSON documents back in the tests
  xvfb xauth x11-utils     # the dialog tests run in a virtual display
  xdotool                  # the dialog tests find the program's window
  libx11-dev               # the dialog tests close that window as a window manager would
  imagemagick              # screenshots of the dialog
  debhelper                # the Debian package (scripts/package.sh)
  lintian                  # ... checked by Debian's own linter
  groff mandoc man-db      # ... its manual pages linted and shown
  desktop-file-utils       # ... its desktop entry validated
  appstream                # ... and its AppStream metadata
  chromium                 # the web export's page is tested in headless Chromium
)
# ... driven from Node.js (a Node.js from elsewhere, with its own npm, will do).
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# puppeteer-core for the browser tests, exactly as tests/web/package-lock.json
# pins it. It never downloads a browser: the tests use Debian's chromium.
web_tests="$(dirname "$0")/../tests/web"
if ! cmp -s "$web_tests/package-lock.json" "$web_tests/node_modules/.installed-lock.json"; then
  (cd "$web_tests" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
  cp "$web_tests/package-lock.json" "$web_tests/node_modules/.installed-lock.json"
fi
