#!/usr/bin/env bash
# `make demo` on a desktop keeps out of the user's profile: a demo sign-in lands in the demo's own
# keyring and folders, never in the user's keyring, data or autostart folder. The "desktop" is a
# headless session with an unlocked keyring of its own; needs the program, the local service and
# the screen grabber built in BUILD (default build/test).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [[ "${1:-}" != --desktop ]]; then
  exec "$root/scripts/run-headless" "$0" --desktop "$(cd "${1:-$root/build/test}" && pwd)"
fi
build=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/wrenfold-demo-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }
wait_for() { # wait_for <seconds> <command...>
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do ((SECONDS < deadline)) || return 1; sleep 0.2; done
}

# The user's profile and keyring.
export HOME=$work/user XDG_RUNTIME_DIR=$work/user-run
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
eval "$(printf user-password | gnome-keyring-daemon --unlock --components=secrets)"
gdbus wait --session --timeout 10 org.freedesktop.secrets || fail "the user's keyring did not start"
before=$(cd "$HOME" && find . | sort)

WRENFOLD_DEMO_DIR=$work/demo WRENFOLD_DEMO_CONFIGURED=1 WRENFOLD_DEMO_BUILD=$build "$root/scripts/demo" \
  >"$work/demo.log" 2>&1 &
demo=$!
if wait_for 60 xdotool search --onlyvisible --name '^Wrenfold Timer$'; then
  window=$(xdotool search --onlyvisible --name '^Wrenfold Timer$' | head -n1)
  sleep 1
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  xdotool type --delay 15 demo@wrenfold.test
  xdotool key Tab
  xdotool type --delay 15 wrenfold-demo
  keyring=$work/demo/home/.local/share/keyrings/login.keyring
  written=$(stat -c %Y.%s "$keyring" 2>/dev/null)
  xdotool key Return
  # Signed in once the session token is written to the demo's own keyring.
  keyring_written() { [[ "$(stat -c %Y.%s "$keyring" 2>/dev/null)" != "$written" ]]; }
  wait_for 30 keyring_written || fail "the demo did not sign in: $(tail -n 20 "$work/demo.log")"
else
  fail "the demo's popover did not open: $(tail -n 20 "$work/demo.log")"
fi

items=$(secret-tool search --all server "Wrenfold Timer" 2>&1)
[[ -z "$items" ]] || fail "the demo's session token is in the user's keyring: $items"
after=$(cd "$HOME" && find . -not -path './.local/share/keyrings*' | sort)
expected=$(printf '%s\n' "$before" | grep -v '^./.local/share/keyrings' | sort)
[[ "$after" == "$expected" ]] || fail "the demo wrote into the user's home: $(diff <(echo "$expected") <(echo "$after"))"
# Whatever the demo leaves ends with the headless session; the watchdog only bounds the wait.
kill -TERM "$demo" 2>/dev/null
(sleep 20 && kill -KILL "$demo" 2>/dev/null && echo "FAILED: the demo did not stop" >&2) &
watchdog=$!
wait "$demo"
kill "$watchdog" 2>/dev/null

((failed)) || echo "demo: the sign-in stayed in the demo's profile"
exit "$failed"
