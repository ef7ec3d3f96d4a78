# The Debian packages each task needs; sourced by the scripts beside it.
# shellcheck disable=SC2034
BUILD_PACKAGES=(cmake ninja-build g++ pkgconf qt6-base-dev libgl-dev libglib2.0-dev)
TEST_PACKAGES=("${BUILD_PACKAGES[@]}" git clang-format libgtest-dev libgmock-dev xvfb xauth python3 xdotool x11-utils imagemagick dbus at-spi2-core python3-gi gir1.2-atspi-2.0 desktop-file-utils appstream shared-mime-info xdg-utils libfile-mimeinfo-perl libglib2.0-bin file dpkg-dev build-essential debhelper lintian strace openbox)
# The fuzzers are built with clang and its libFuzzer runtime.
FUZZ_PACKAGES=(cmake ninja-build clang libclang-rt-14-dev)
BENCH_PACKAGES=("${BUILD_PACKAGES[@]}" libgtest-dev libgmock-dev libbenchmark-dev)
