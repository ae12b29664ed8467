# Fetches Debian source packages for the scripts that build libraries from Debian's own
# sources (build-linux-deps, build-windows-deps, build-windows-git). Sourced, not run; the
# caller defines `say`, the array `sudo` (empty when running as root) and removes the entry
# file in its clean-up as well, so that an interrupted fetch leaves no deb-src entry behind.

# shellcheck source=apt.sh
source "$(dirname "${BASH_SOURCE[0]}")/apt.sh"

# The machine's own Debian entry as a deb-src entry, in the deb822 form (a .sources file);
# fails when the machine has none. $1 is the temporary entry itself, which is skipped.
debian_src_entry() {
  local skip=$1 f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$skip" ] || continue
    grep -q '^URIs:.*debian' "$f" || continue
    sed -e 's/^Types:.*/Types: deb-src/' "$f"
    return 0
  done
  if [ -f /etc/apt/sources.list ] && grep -q '^deb .*debian' /etc/apt/sources.list; then
    grep '^deb .*debian' /etc/apt/sources.list | while read -r _ rest; do
      # One-line form: "deb [options] URI suite components..."
      local options=""
      if [[ $rest == \[* ]]; then options=${rest%%]*}; options=${options#[}; rest=${rest#*] }; fi
      read -r uri suite components <<<"$rest"
      printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n' "$uri" "$suite" "$components"
      [[ $options == *signed-by=* ]] && printf 'Signed-By: %s\n' "$(sed -e 's/.*signed-by=\([^ ]*\).*/\1/' <<<"$options")"
      echo
    done
    return 0
  fi
  return 1
}

# fetch_debian_sources ENTRY DEST LOG PACKAGE[=VERSION]...
# Unpacks the source packages into DEST with a deb-src entry written to ENTRY (a path below
# /etc/apt/sources.list.d ending in .sources) only for as long as the fetch takes; apt's
# output goes to LOG, whose tail is shown when the fetch fails.
fetch_debian_sources() {
  local entry=$1 dest=$2 log=$3
  shift 3
  if ! debian_src_entry "$entry" >"$log.entry"; then
    say "no Debian entry found in /etc/apt/sources.list.d or /etc/apt/sources.list" >&2
    return 1
  fi
  "${sudo[@]}" cp "$log.entry" "$entry"
  rm -f "$log.entry"
  mkdir -p "$dest"
  if ! { apt_get update -qq && (cd "$dest" && apt-get source -qq "$@"); } >"$log" 2>&1; then
    "${sudo[@]}" rm -f "$entry"
    tail -n 20 "$log" >&2
    say "apt-get source failed" >&2
    return 1
  fi
  "${sudo[@]}" rm -f "$entry"
}
