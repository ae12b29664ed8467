# apt_get ARGS...: apt-get as root (through sudo otherwise) that waits for the package locks.
# Another apt or dpkg (an unattended upgrade, a second build) holds them for minutes at a
# time, and apt-get itself waits only for dpkg's lock, not for the package lists' lock of
# an update: so a run that fails on a lock is tried again every 5 seconds for up to 15
# minutes, after one line saying what holds it. Any other failure is final at once.
apt_get() {
  local as_root=() waited=0 status=0 errors
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  errors=$(mktemp)
  while :; do
    status=0
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=900 "$@" 2>"$errors" || status=$?
    if [ "$status" -eq 0 ] || ! grep -q -E 'Could not get lock|Unable to lock|Unable to acquire' "$errors" ||
      [ "$waited" -ge 900 ]; then
      grep -v -E 'is configured multiple times' "$errors" >&2 || true
      rm -f "$errors"
      return "$status"
    fi
    [ "$waited" -gt 0 ] || echo "apt_get: waiting for the package lock: $(grep -m1 -E 'Could not get lock|Unable to' "$errors")" >&2
    sleep 5
    waited=$((waited + 5))
  done
}
