#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a number of seconds each.
# Seeds: the GPX corpus, the sample, and what earlier runs kept; a finding fails the run.
set -u
build=$1 seconds=$2
top=$(pwd)
corpus=${ZENDRO_CORPUS_DIR:-$top/tests/corpus}
status=0
for target in scanner collection conversion zdr_dump; do
  work=$build/corpora/$target
  mkdir -p "$work" "$build/findings"
  seeds=("$work")
  case $target in
    zdr_dump) seeds+=("$top/fuzz/seeds/zdr") ;;
    *) seeds+=("$corpus" "$top/examples") ;;
  esac
  # The differential collection target runs the literal walk, which copies every level's
  # text: shorter inputs keep it at hundreds of runs a second.
  max_len=65536
  [ "$target" = collection ] && max_len=8192
  existing=()
  for s in "${seeds[@]}"; do [ -d "$s" ] && existing+=("$s"); done
  echo "== fuzz_$target for ${seconds}s"
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=4096 \
    -artifact_prefix="$build/findings/$target-" -print_final_stats=1 "${existing[@]}" 2>&1 | tail -n 12 || status=1
done
exit $status
