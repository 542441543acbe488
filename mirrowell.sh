#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Mirrowell, and either starts the standalone
# program or runs the whole test suite.
#
#   ./mirrowell.sh run    build everything and start the standalone program
#   ./mirrowell.sh test   build everything and run every test
#
# Run it as root or as a user who may use sudo: it installs the Debian packages
# it needs first.
set -euo pipefail

cd "$(dirname "$0")"

build_packages=(
    cmake ninja-build g++ pkg-config git
    juce-modules-source
    libasound2-dev libjack-jackd2-dev
    libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxext-dev
    libpng-dev libjpeg-dev libflac-dev libvorbis-dev libogg-dev zlib1g-dev
    fonts-dejavu-core fontconfig-config
    libgtest-dev libgmock-dev libbenchmark-dev libsndfile1-dev
)

test_packages=(
    xvfb xauth binutils
    xdotool x11-utils imagemagick python3 python3-xlib
    jackd2 jack-tools
)

install_packages()
{
    local missing=()

    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done

    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)

    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

build()
{
    cmake --preset "$1"
    cmake --build --preset "$1"
}

case "${1:-}" in
    run)
        # JUCE's window needs an X display; without one (as over SSH) the program
        # would only fail later inside its audio set-up.
        if [ -z "${DISPLAY:-}" ]; then
            if [ -n "${WAYLAND_DISPLAY:-}" ]; then
                echo "$0: Mirrowell's window needs X11 but DISPLAY is not set; turn on XWayland in your Wayland session and run it again." >&2
            else
                echo "$0: there is no display to open Mirrowell's window on (DISPLAY is not set); run it from a desktop session, or over SSH with X forwarding (ssh -X)." >&2
            fi
            exit 1
        fi

        install_packages "${build_packages[@]}"
        build release
        exec build/release/Mirrowell_artefacts/Release/Standalone/Mirrowell
        ;;

    test)
        install_packages "${build_packages[@]}" "${test_packages[@]}"

        build release
        ctest --preset release

        # The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
        # then the concurrency tests under ThreadSanitizer.
        build asan
        ctest --preset asan

        build tsan
        ctest --preset tsan
        ;;

    *)
        echo "usage: $0 run | test" >&2
        exit 2
        ;;
esac
