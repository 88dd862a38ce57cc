#!/usr/bin/env bash
# Builds ovix, renders the sample object (24 pan x 3 tilt views of one object)
# into sample/object, and converts it into sample/object/output.mov.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target ovix render_sample
rm -rf sample/object
build/render_sample sample/object
build/ovix sample/object 3 </dev/null
echo
echo "Wrote $(pwd)/sample/object/output.mov"
