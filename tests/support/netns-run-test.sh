#!/bin/sh
# Checks what tests rely on in netns-run: loopback only and up, the command's status, nothing left behind.
set -u
here=$(dirname "$(readlink -f "$0")")
run="$here/netns-run"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
check() { # description, then the condition's exit status in $?
    if [ "$2" -ne 0 ]; then echo "FAIL: $1"; fail=1; else echo "ok: $1"; fi
}

"$run" sh -c 'exit 7'
check "the command's exit status comes back" $([ $? -eq 7 ]; echo $?)

links=$("$run" ip -o link show | awk -F': ' '{print $2}' | tr '\n' ' ')
check "only loopback is there (got: $links)" $([ "$links" = "lo " ]; echo $?)

"$run" sh -c 'ip -o link show lo | grep -q "[<,]UP[,>]"'
check "loopback is up" $?

"$run" python3 -c '
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(1)
c = socket.create_connection(s.getsockname(), timeout=5); a, _ = s.accept(); c.sendall(b"x")
assert a.recv(1) == b"x"'
check "loopback carries traffic" $?

# A process left running inside (here a daemon holding a lock, as an adb server would) ends with the run.
"$run" sh -c "(flock 9; sleep 60) 9>'$tmp/lock' & sleep 0.3; exit 0"
flock -n -w 0 "$tmp/lock" true
check "a background process does not outlive the run" $?

exit $fail
