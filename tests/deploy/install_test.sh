#!/usr/bin/env bash
# The installed tree works on its own: `cmake --install` of both components into a fresh
# prefix, then the installed appserver serves demo data and the installed hostshell finds its
# libraries and its module there (not in the build tree) and opens the consultation screen.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d /tmp/sup-install.XXXXXX)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$prefix"
}
trap cleanup EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" --component desktop >/dev/null
cmake --install "$build" --prefix "$prefix" --component server >/dev/null
for f in bin/hostshell bin/appserver lib/sup03000/libPKG_SUP03000.so lib/sup03000/libsuphost.so \
         lib/sup03000-appserver/libplatform.so etc/sup03000/appserver.conf \
         lib/systemd/system/sup03000-appserver.service share/applications/sup03000-hostshell.desktop \
         share/sup03000/reports/SUP030; do
  [ -e "$prefix/$f" ] || fail "$f was not installed"
done

# Every library of the installed programs resolves, and none from the build tree.
for program in "$prefix/bin/hostshell" "$prefix/bin/appserver" "$prefix/lib/sup03000/libPKG_SUP03000.so"; do
  libs=$(ldd "$program")
  if grep -q "not found" <<<"$libs"; then fail "$program: $(grep 'not found' <<<"$libs")"; fi
  if grep -q "$(realpath "$build")" <<<"$libs"; then fail "$program loads from the build tree"; fi
done

db="$prefix/demo.sqlite"
"$prefix/bin/appserver" --db "sqlite:$db" --init-demo --items 50 >/dev/null
(umask 077; echo "install-test-token" >"$prefix/token")
"$prefix/bin/appserver" --db "sqlite:$db" --listen 127.0.0.1:0 --port-file "$prefix/port" \
  --token-file "$prefix/token" --access-log off 2>/dev/null &
server_pid=$!
for _ in $(seq 100); do [ -s "$prefix/port" ] && break; sleep 0.05; done
port=$(cat "$prefix/port")
curl -fsS "http://127.0.0.1:$port/health" >/dev/null || fail "the installed appserver does not answer"

# No --plugin: the shell finds the module in the installed tree by itself.
"$prefix/bin/hostshell" --db "sqlite:$db" --server "127.0.0.1:$port" --token-file "$prefix/token" \
  --branch 0001 --screenshot "$prefix/screen.png" 2>"$prefix/shell.log" \
  || fail "the installed hostshell failed: $(cat "$prefix/shell.log")"
[ -s "$prefix/screen.png" ] || fail "no screenshot written"
echo "install_test: the installed programs work from $prefix"
