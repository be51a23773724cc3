#!/usr/bin/env bash
# Runs the curl lines of docs/server.md against a server on fresh demo data: every line must
# succeed, every method answer a result, and every Get* method at least one row.
#   docs_curl_test.sh APPSERVER DOC
set -euo pipefail
appserver=$1
doc=$2
dir=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$dir"' EXIT

"$appserver" --db "sqlite:$dir/demo.sqlite" --init-demo >/dev/null
"$appserver" --db "sqlite:$dir/demo.sqlite" --listen 127.0.0.1:0 --port-file "$dir/port" \
  --access-log off &
pid=$!
for _ in $(seq 100); do
  [ -s "$dir/port" ] && break
  sleep 0.05
done
export PORT=$(cat "$dir/port")

lines=$(sed -n '/<!-- curl-lines-begin -->/,/<!-- curl-lines-end -->/p' "$doc" | grep -v '^<!--' | grep -v '^```')
[ -n "$lines" ] || { echo "no curl lines found in $doc" >&2; exit 1; }
calls=0
while IFS= read -r line; do
  if [[ $line != curl* ]]; then
    eval "$line"
    continue
  fi
  out=$(eval "$line")
  calls=$((calls + 1))
  case $line in
    *health*) expected='"status":"ok"' ;;
    *SetItemCole*) expected='"result":null' ;;
    *) expected='"rows":[[' ;;
  esac
  if [[ $out != *"$expected"* ]]; then
    echo "FAILED: $line" >&2
    echo "answer: ${out:0:400}" >&2
    exit 1
  fi
done <<<"$lines"
echo "docs curl lines: $calls calls answered as documented"
[ "$calls" -ge 8 ]
