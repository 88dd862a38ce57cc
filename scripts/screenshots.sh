#!/usr/bin/env bash
# Saves screenshots of the dialog into docs/screenshots/: empty, after a
# Browse of the sample object, the same with two damaged views, with the
# help shown, the settings dialog over it, and the box that refuses a value. Runs in a virtual
# display of its own unless one is given with --display-ready.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != "--display-ready" ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$(nproc)" --target dialog_shots close_window render_sample
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --display-ready
fi

# A short, plain path: it shows in the directory field of the pictures.
work=/tmp/ovix-sample
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
build/render_sample "$work/object"
# The sample with two views the conversion refuses: one emptied, one cut short.
cp -r "$work/object" "$work/damaged"
: >"$work/damaged/row0/view_0_2.png"
head -c 300 "$work/object/row0/view_0_5.png" >"$work/damaged/row0/view_0_5.png"
mkdir -p docs/screenshots

# shot NAME STATE [DIR]: shows the dialog, waits for it to settle, saves it, closes it.
# TITLE names the window to take, the main dialog's by default.
shot() {
  local name=$1
  shift
  build/tests/gui/dialog_shots "$@" &
  local pid=$!
  local id
  id=$(xdotool search --sync --onlyvisible --name "${TITLE:-^ ovixGUI\$}" | head -n 1)
  sleep 2  # the thumbnails arrive after the window appears
  import -window "$id" "docs/screenshots/$name.png"
  build/tests/gui/close_window "$id"
  wait "$pid" || true  # the helper ends without a main loop, so its status says nothing
  echo "docs/screenshots/$name.png"
}

shot dialog-empty empty
shot dialog-browsed browsed "$work/object"
shot dialog-damaged browsed "$work/damaged"
shot dialog-help help "$work/object"
TITLE='^Movie settings$' shot dialog-settings settings "$work/object"
TITLE='^ovix$' shot dialog-refused refused "$work/object"
