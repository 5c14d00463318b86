#!/usr/bin/env bash
# The headless session of the tests (scripts/run-headless) keeps to itself: a service installed on
# the machine is never activated in its bus, whatever XDG_DATA_DIRS says, and nothing started in
# the session outlives it or holds its output open. Needs the headless tools (Xvfb, dbus-daemon).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/wrenfold-bus-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }

# A stand-in for a desktop's portal: activatable from a data folder, it never exits and keeps the
# output it inherited open, as xdg-desktop-portal-kde did.
mkdir -p "$work/share/dbus-1/services"
cat >"$work/stand-in" <<STANDIN
#!/bin/sh
echo "\$\$" >"$work/activated"
exec sleep 600
STANDIN
chmod +x "$work/stand-in"
for name in org.freedesktop.portal.Desktop org.example.WrenfoldStandIn; do
  printf '[D-BUS Service]\nName=%s\nExec=%s\n' "$name" "$work/stand-in" >"$work/share/dbus-1/services/$name.service"
done
export XDG_DATA_DIRS="$work/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"

# run_session <command>: runs it in a headless session; the output is complete once every holder
# of it has gone (a leaked process keeps it open; the watchdog only turns a hang into a failure).
run_session() {
  timeout 120 bash -c '"$@" 2>&1 | cat >"'"$work"'/output"; exit "${PIPESTATUS[0]}"' _ "$root/scripts/run-headless" "$@"
}
ask() { # ask <name>: a method call that would activate the name
  echo "gdbus call --session --dest $1 --object-path /org/freedesktop/portal/desktop \
--method org.freedesktop.portal.Settings.Read org.freedesktop.appearance color-scheme --timeout 5"
}
alive() { [[ -n "$1" ]] && kill -0 "$1" 2>/dev/null; }

for name in org.freedesktop.portal.Desktop org.example.WrenfoldStandIn; do
  rm -f "$work/activated"
  run_session sh -c "$(ask "$name"); echo asked"
  code=$?
  ((code == 0)) || fail "$name: the session ended with $code (124: its output was held open)"
  grep -q asked "$work/output" || fail "$name: the command did not run: $(cat "$work/output")"
  grep -q ServiceUnknown "$work/output" || fail "$name: the call was not refused as unknown: $(cat "$work/output")"
  if [[ -f "$work/activated" ]]; then
    fail "$name: the stand-in on XDG_DATA_DIRS was activated"
    kill "$(cat "$work/activated")" 2>/dev/null
  fi
done

# Processes the command leaves behind, detached or not, end with the session; the secret service
# is still activated on demand, and ends too.
run_session sh -c 'sleep 600 & echo "plain $!"; setsid sleep 600 & echo "detached $!";
  gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
    --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Service Collections >/dev/null &&
  echo "keyring $(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets | sed "s/.*uint32 \([0-9]*\).*/\1/")"'
code=$?
((code == 0)) || fail "leftovers: the session ended with $code (124: its output was held open)"
for what in plain detached keyring; do
  pid=$(sed -n "s/^$what //p" "$work/output")
  [[ -n "$pid" ]] || fail "$what: no process id in: $(cat "$work/output")"
  if alive "$pid"; then
    fail "$what: process $pid outlived the session"
    kill "$pid"
  fi
done

# The command's exit status is the session's.
run_session sh -c 'exit 7'
code=$?
((code == 7)) || fail "the exit status 7 came back as $code"

((failed)) || echo "private session: nothing activated, nothing left behind"
exit "$failed"
