#!/usr/bin/env bash
# Shared by scripts/run and scripts/test: installs the Debian packages listed in
# scripts/packages.txt that are missing, then configures and builds into build/.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUILLMERE_BUILD_DIR:-$root/build}"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@";
    elif command -v sudo >/dev/null 2>&1; then sudo "$@";
    else echo "quillmere: need root or sudo to install: $*" >&2; return 1; fi
}

install_missing_packages() {
    local wanted=() missing=()
    mapfile -t wanted < <(grep -Ev '^\s*(#|$)' "$root/scripts/packages.txt" | awk '{print $1}')
    for p in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "quillmere: installing ${missing[*]}"
        as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
    fi
}

# Some tests run under a German locale (decimal comma) to prove that stored numbers
# never follow the user's locale.
ensure_test_locale() {
    if command -v locale >/dev/null 2>&1 && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
        if [ -f /etc/locale.gen ]; then
            as_root sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
            grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
            as_root locale-gen >/dev/null || true
        fi
    fi
}

configure_and_build() {
    # Compiler caches are keyed by paths relative to the source folder, so a fresh
    # clone in another folder still hits the cache.
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
    # Tests compile on a precompiled header, which the cache takes only when told that
    # the header's macros and times may be trusted.
    export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    # The tests' compiles look up the cache in its depend mode (cmake/Quillmere.cmake);
    # the libraries' do not: their unity files name the sources by absolute paths, which
    # only the preprocessed look-up lets a clone in another folder find.
    local launcher=()
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${QUILLMERE_BUILD_TYPE:-Release}" "${launcher[@]}"
    fi
    local jobs
    jobs="$(nproc 2>/dev/null || echo 2)"
    cmake --build "$build" -j "$jobs"
}

install_missing_packages
ensure_test_locale
configure_and_build
