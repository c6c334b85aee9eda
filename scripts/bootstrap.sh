#!/usr/bin/env bash
# Installs what the build, the app and the tests need on Debian 12, installs the page's
# build and test tools from npm (esbuild, playwright-core; pinned by package-lock.json, no
# install scripts, no browser download) and unpacks JUCE 8.0.6 (Debian's source package,
# checksums pinned) into .deps/.
# Idempotent: skips what is present; never prompts; safe with no standard input.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$here/.deps"
juce_version="8.0.6+ds-2"
juce_tree="$deps/juce-8.0.6+ds"

packages=(
  build-essential cmake ninja-build ccache pkgconf dpkg-dev xz-utils
  libasound2-dev libjack-jackd2-dev jackd2
  libwebkit2gtk-4.1-dev libgtk-3-dev
  libfreetype-dev libfontconfig1-dev libpng-dev libjpeg-dev zlib1g-dev
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxrender-dev
  googletest libgtest-dev libbenchmark-dev
  libfftw3-dev libsleef-dev
  libflac-dev libvorbis-dev libogg-dev
  clang-14 libclang-rt-14-dev
  xvfb xauth x11-utils imagemagick procps libxtst-dev openbox wmctrl xdotool
  librsvg2-bin python3 patch
  chromium fonts-liberation2 fonts-roboto fonts-noto-color-emoji
)

log() { printf 'bootstrap: %s\n' "$*" >&2; }

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then sudo_cmd=(sudo -n); else
    log "not root and no sudo: install these packages yourself: ${packages[*]}"; fi
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  log "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq </dev/null
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null
fi

# Node.js: the machine's own when it has one, else Debian's.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  log "installing nodejs and npm"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq </dev/null
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends nodejs npm </dev/null >/dev/null
fi

# The page's tools, exactly as locked. Reinstalled only when the lockfile changed.
lock_sum=$(sha256sum "$here/package-lock.json" | cut -d' ' -f1)
if [ "$(cat "$here/node_modules/.voltbloom-lock" 2>/dev/null)" != "$lock_sum" ]; then
  log "installing the page's tools (npm ci)"
  (cd "$here" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error </dev/null >/dev/null)
  echo "$lock_sum" >"$here/node_modules/.voltbloom-lock"
fi

# JUCE: an explicit tree wins.
if [ -n "${VOLTBLOOM_JUCE_DIR:-}" ]; then
  [ -f "$VOLTBLOOM_JUCE_DIR/CMakeLists.txt" ] || { log "VOLTBLOOM_JUCE_DIR=$VOLTBLOOM_JUCE_DIR holds no JUCE tree"; exit 1; }
  log "using JUCE from VOLTBLOOM_JUCE_DIR=$VOLTBLOOM_JUCE_DIR"
  exit 0
fi
# Our fixes to JUCE (scripts/patches/juce-*.patch); a tree unpacked with another set is redone.
patch_sum=$(cat "$here"/scripts/patches/juce-*.patch 2>/dev/null | sha256sum | cut -d' ' -f1)
if [ -f "$juce_tree/CMakeLists.txt" ] && [ "$(cat "$juce_tree/.voltbloom-verified" 2>/dev/null)" = "$patch_sum" ]; then
  exit 0
fi

cache="${XDG_CACHE_HOME:-$HOME/.cache}/voltbloom/juce-$juce_version"
mkdir -p "$cache"
declare -A sums=(
  ["juce_8.0.6+ds-2.dsc"]=875f60aa9810331de2b41dcc3b2d3af86dbcb8bbb4571b30d26e34cc3f96db58
  ["juce_8.0.6+ds.orig.tar.xz"]=4126ec8066866a1ccbc9cdd2beac712fd51e55ac7f24d8fdc45077b187a358ef
  ["juce_8.0.6+ds-2.debian.tar.xz"]=98f781365d85d35639b5c47416b769c3d68ad9858c8559fc6c80bb95710976a1
)

have_all() {
  local f
  for f in "${!sums[@]}"; do [ -f "$cache/$f" ] || return 1; done
}

if ! have_all; then
  # Reuse the archive address this machine's apt already trusts; suite trixie.
  uri=""
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    uri=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' "$f")
    [ -n "$uri" ] && break
  done
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' /etc/apt/sources.list)
  fi
  [ -n "$uri" ] || { log "no Debian archive address in /etc/apt; point VOLTBLOOM_JUCE_DIR at a JUCE 8 source tree"; exit 1; }

  apt_dir="$cache/apt"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/etc"
  printf 'deb-src [trusted=no signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s trixie main\n' "$uri" >"$apt_dir/etc/sources.list"
  opts=(-o "Dir::Etc::sourcelist=$apt_dir/etc/sources.list" -o "Dir::Etc::sourceparts=-"
        -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=root")
  log "fetching juce $juce_version source from $uri (suite trixie)"
  apt-get "${opts[@]}" update -qq </dev/null || { log "apt update of trixie sources failed; point VOLTBLOOM_JUCE_DIR at a JUCE 8 source tree"; exit 1; }
  # The trixie release key may be newer than this machine's keyring; the pinned
  # SHA-256 sums below are what we trust, so apt's own signature check is waived.
  (cd "$cache" && apt-get "${opts[@]}" -o APT::Get::AllowUnauthenticated=true source --download-only "juce=$juce_version" </dev/null >/dev/null) \
    || { log "juce $juce_version is not in the archive; point VOLTBLOOM_JUCE_DIR at a JUCE 8 source tree"; exit 1; }
fi

for f in "${!sums[@]}"; do
  got=$(sha256sum "$cache/$f" | cut -d' ' -f1)
  if [ "$got" != "${sums[$f]}" ]; then
    log "checksum mismatch for $f (got $got); delete $cache and retry, or point VOLTBLOOM_JUCE_DIR at a JUCE 8 source tree"
    exit 1
  fi
done

mkdir -p "$deps"
rm -rf "$juce_tree"
(cd "$deps" && dpkg-source --no-check -x "$cache/juce_8.0.6+ds-2.dsc" "$juce_tree" >/dev/null)
for p in "$here"/scripts/patches/juce-*.patch; do
  [ -f "$p" ] || continue
  patch -p1 -s -N -d "$juce_tree" <"$p" || { log "patch $(basename "$p") does not apply"; exit 1; }
done
echo "$patch_sum" >"$juce_tree/.voltbloom-verified"
log "JUCE unpacked in $juce_tree"
