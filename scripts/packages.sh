# The Debian packages each task needs; sourced by the scripts beside it.
# shellcheck disable=SC2034

# Build-Depends of debian/control, one package a line; with "check", only those marked for the
# tests (<!nocheck>), with "program", only the others. debian/control is the one list of what
# builds Tessaryn: the package build and these scripts read the same lines.
tessaryn_build_depends() {
    awk -v want="$1" '
        /^$/ { exit }                                  # the source paragraph ends
        /^Build-Depends:/ { field = 1; sub(/^Build-Depends:/, ""); text = text $0; next }
        field && /^[ \t]/ { text = text $0; next }
        { field = 0 }
        END {
            n = split(text, items, ",")
            for (i = 1; i <= n; i++) {
                item = items[i]
                sub(/\|.*/, "", item)                  # of alternatives, the first
                check = item ~ /<!nocheck>/
                gsub(/\([^)]*\)|\[[^]]*\]|<[^>]*>/, "", item)
                gsub(/[ \t]+/, "", item)
                sub(/:[a-z0-9]+$/, "", item)           # an architecture qualifier (:any, :native)
                # debhelper-compat is provided by debhelper, which the test packages name.
                if (item == "" || item == "debhelper-compat") continue
                if ((want == "check") == check) print item
            }
        }' "$(dirname "${BASH_SOURCE[0]}")/../debian/control"
}

# What builds the program alone (scripts/run.sh). Build-Depends take the compiler for granted
# (Debian's build-essential); a fresh machine has none, so it is named here.
mapfile -t RUN_PACKAGES < <(echo build-essential; tessaryn_build_depends program)
# What builds the program and its tests.
mapfile -t BUILD_PACKAGES < <(echo build-essential; tessaryn_build_depends program; tessaryn_build_depends check)
# What the tests need beyond the build: the X server and desktop tools of the e2e tests, the
# package tools of deb_package and deb_install.
TEST_ONLY_PACKAGES=(git clang-format xvfb xauth python3 xdotool x11-utils imagemagick dbus at-spi2-core python3-gi gir1.2-atspi-2.0 desktop-file-utils appstream shared-mime-info xdg-utils libfile-mimeinfo-perl libglib2.0-bin file dpkg-dev build-essential debhelper lintian strace openbox)
TEST_PACKAGES=("${BUILD_PACKAGES[@]}" "${TEST_ONLY_PACKAGES[@]}")
# The fuzzers are built with clang and its libFuzzer runtime.
FUZZ_PACKAGES=(cmake ninja-build clang libclang-rt-14-dev)
BENCH_PACKAGES=("${BUILD_PACKAGES[@]}" libbenchmark-dev)
