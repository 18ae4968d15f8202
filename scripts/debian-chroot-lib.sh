# Sourced by the scripts that make a fresh Debian to work in (tests/packaging/deb_chroot.sh,
# scripts/debian13): the machine's own Debian mirror, read from its apt sources at run time,
# and a minimal base system made once by debootstrap and kept as a tarball.
# shellcheck shell=bash

# debian_sources CODENAME: prints "URI SUITE" lines for CODENAME, CODENAME-updates and
# CODENAME-security (main), from the sources this machine's apt reads, one-line or deb822
# alike. Sources of this machine's own release stand for another's: on Debian 12, the mirror
# that serves bookworm serves trixie too.
debian_sources() {
  local codename=$1 own all
  own=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
  all=$(
    {
      cat /etc/apt/sources.list 2>/dev/null || true
      for f in /etc/apt/sources.list.d/*.list; do [ -f "$f" ] && cat "$f"; done
    } | awk '$1 == "deb" { i = 2; if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
                           print $i, $(i + 1) }'
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      awk 'function flush() { if (types ~ /(^| )deb( |$)/ && enabled != "no")
                                for (u in uri) for (s in suite) print u, s
                              delete uri; delete suite; types = ""; enabled = "" }
           /^[ \t]*$/ { flush(); next }
           /^#/ { next }
           tolower($1) == "types:" { types = substr($0, index($0, ":") + 1) }
           tolower($1) == "enabled:" { enabled = tolower($2) }
           tolower($1) == "uris:" { for (i = 2; i <= NF; i++) uri[$i] = 1 }
           tolower($1) == "suites:" { for (i = 2; i <= NF; i++) suite[$i] = 1 }
           END { flush() }' "$f"
    done
  )
  # The target's own entries where the machine has them, else its own release's renamed.
  local from=$codename
  awk -v c="$codename" '$2 == c { found = 1 } END { exit !found }' <<<"$all" || from=$own
  awk -v f="$from" -v c="$codename" '
    $2 ~ ("^" f "(-updates|-security|/updates)?$") {
      suite = c substr($2, length(f) + 1)
      if (suite == c "/updates") suite = c "-security"
      line = $1 " " suite
      if (!seen[line]++) print line
    }' <<<"$all"
}

# debian_base ID CODENAME CACHE LOG: makes (once, under a lock; again when older than 30 days)
# a minimal Debian ID (CODENAME) with debootstrap (variant minbase) from the machine's mirror,
# kept as CACHE/debianID-VARIANT-ARCH.tar.gz, and prints that path. debootstrap's output goes
# to LOG. Needs root.
debian_base() {
  local id=$1 codename=$2 cache=$3 log=$4 sources mirror flavour=minbase include=() arch base fresh lock
  sources=$(debian_sources "$codename")
  mirror=$(awk -v c="$codename" '$2 == c { print $1; exit }' <<<"$sources")
  [ -n "$mirror" ] || { echo "no apt source of this machine serves $codename" >&2; return 1; }
  # apt reaches an https mirror only with the certificates, which minbase leaves out.
  if grep -q '^https:' <<<"$sources"; then
    include=(--include=ca-certificates) flavour=minbase-https
  fi
  arch=$(dpkg --print-architecture)
  base=$cache/debian$id-$flavour-$arch.tar.gz
  mkdir -p "$cache"
  # Two runs at once: one makes the base, the other waits for it.
  exec {lock}>"$cache/debian$id.lock"
  flock "$lock"
  if [ ! -s "$base" ] || [ -n "$(find "$base" -mtime +30)" ]; then
    echo "making a Debian $id base system with debootstrap from $mirror (once; kept in $base)" >&2
    fresh=$(mktemp -d "$cache/debian$id-base.XXXXXX")
    # The system's root folder as Debian has it (mktemp makes it private to root).
    chmod 755 "$fresh"
    if ! debootstrap --variant=minbase "${include[@]}" --arch="$arch" "$codename" "$fresh" \
         "$mirror" >"$log" 2>&1; then
      tail -20 "$log" >&2
      rm -rf --one-file-system "$fresh"
      exec {lock}>&-
      echo "debootstrap of $codename failed" >&2
      return 1
    fi
    tar -C "$fresh" -czf "$base.tmp" .
    mv "$base.tmp" "$base"
    rm -rf --one-file-system "$fresh"
  fi
  exec {lock}>&-
  echo "$base"
}

# debian_apt_sources CODENAME: the sources.list a chroot of CODENAME reads.
debian_apt_sources() {
  local uri suite
  while read -r uri suite; do echo "deb $uri $suite main"; done < <(debian_sources "$1")
}
