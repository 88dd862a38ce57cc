# The benchmark's photo sets, rendered once into $data (bench/data) by
# render_dataset in $build, and the timing helpers: sourced by every script
# here that times the programs on them.
#
#   render_sets "jpg-1280 png-1920 ..."

# name columns rows width height format
render() {
  local dir=$data/$1
  [ -f "$dir/.complete" ] && return
  rm -rf "$dir"
  echo "rendering $1 ($2 x $3 views of $4 x $5, $6)" >&2
  "$build/render_dataset" "$dir" "$2" "$3" "$4" "$5" "$6"
  touch "$dir/.complete"
}
# The first 36 columns of a 72 x 5 set, linked: the same frames, half as many.
subset() {
  local dir=$data/$1
  [ -f "$dir/.complete" ] && return
  rm -rf "$dir" && mkdir -p "$dir"
  for r in 0 1 2 3 4; do
    for c in $(seq 0 35); do ln "$data/$2/view_${r}_${c}.$3" "$dir/"; done
  done
  touch "$dir/.complete"
}
render_sets() {
  mkdir -p "$data"
  local s
  for s in $1; do
    case $s in
      jpg-1280) render jpg-1280 36 5 1280 960 jpg ;;
      png-1280) render png-1280 36 5 1280 960 png ;;
      jpg-1920) render jpg-1920 72 5 1920 1440 jpg ;;
      png-1920) render png-1920 72 5 1920 1440 png ;;
      jpg-1920-180) render jpg-1920 72 5 1920 1440 jpg && subset jpg-1920-180 jpg-1920 jpg ;;
      png-1920-180) render png-1920 72 5 1920 1440 png && subset png-1920-180 png-1920 png ;;
      *) echo "unknown data set $s" >&2; exit 2 ;;
    esac
  done
}

# Runs "$@" once; prints "<wall seconds> <peak RSS KiB>".
measure() {
  local rss=$data/.rss start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$rss" "$@" </dev/null >/dev/null 2>"$data/.stderr" || {
    cat "$data/.stderr" >&2
    return 1
  }
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(tail -n 1 "$rss")" | awk '{printf "%.4f %d\n", $1 / 1e6, $2}'
}
# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# The wall time of a command in seconds; its errors are shown when it fails.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" </dev/null >/dev/null 2>"$data/.stderr" || { cat "$data/.stderr" >&2; return 1; }
  end=$(date +%s%N)
  awk -v n=$((end - start)) 'BEGIN {printf "%.3f\n", n / 1e9}'
}
