#!/bin/sh
# Usage: links_none_of.sh PATTERN PROGRAM...
# Fails when any program given links a library whose name matches PATTERN
# (an extended regular expression), directly or through another library.
pattern=$1
shift
status=0
for program in "$@"; do
  libraries=$(ldd "$program") || { echo "ldd cannot read $program"; exit 1; }
  # A program that lists no C library was not read as a dynamic program.
  if ! echo "$libraries" | grep -q 'libc\.so'; then
    echo "ldd lists no C library for $program:"
    echo "$libraries"
    exit 1
  fi
  found=$(echo "$libraries" | grep -Ei "$pattern" || true)
  if [ -n "$found" ]; then
    echo "$program links what it must not:"
    echo "$found"
    status=1
  fi
done
exit $status
