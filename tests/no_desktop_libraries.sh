#!/bin/sh
# Fails when any program given links the toolkit or GTK: the programs must
# run on a server without a desktop, and ovix loads the toolkit only with its
# modules, when a run needs them. (FFmpeg's libraries bring
# libX11 and gdk-pixbuf along for their hardware decoders; those need no
# display to load.)
status=0
for program in "$@"; do
  libraries=$(ldd "$program") || { echo "ldd cannot read $program"; exit 1; }
  # A program that lists no C library was not read as a dynamic program.
  if ! echo "$libraries" | grep -q 'libc\.so'; then
    echo "ldd lists no C library for $program:"
    echo "$libraries"
    exit 1
  fi
  found=$(echo "$libraries" | grep -Ei 'libgtk|libwx_' || true)
  if [ -n "$found" ]; then
    echo "$program links what it must not:"
    echo "$found"
    status=1
  fi
done
exit $status
