#!/bin/sh
# Installs every Debian 12 package the build, the programs and the tests need (the sanitizer builds of
# scripts/test-sanitizers.sh included: GCC 12 and its sanitizer run-times).
# Idempotent: running it again only checks that everything is there.
set -eu

if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
else
    SUDO=
fi

# The probe is a static armhf program; its zlib comes from Debian's armhf multiarch packages (minizip only
# writes archives for its native tests).
if ! dpkg --print-foreign-architectures | grep -qx armhf; then
    $SUDO dpkg --add-architecture armhf
    $SUDO apt-get update
fi

PACKAGES="
    build-essential cmake ninja-build pkg-config git clang-format
    g++-12 libasan8 libubsan1 liblsan0 libtsan2
    qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-qpa-plugins
    libgl1-mesa-dev libxkbcommon-dev
    libvterm-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang-14 libclang-rt-14-dev
    g++-arm-linux-gnueabihf libc6-dev-armhf-cross
    libminizip-dev zlib1g-dev zlib1g-dev:armhf libstb-dev
    qemu-user
    adb aapt android-framework-res androguard
    python3
    iproute2 util-linux procps psmisc file
    dbus dbus-x11 xdg-utils
    xvfb x11-utils xdotool imagemagick xterm openbox
    python3-gi gir1.2-atspi-2.0 at-spi2-core
    less vim-tiny bash
    fonts-noto-cjk fonts-wqy-microhei fonts-material-design-icons-iconfont fonts-noto-color-emoji fonts-dejavu-core
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    $SUDO apt-get update
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi
echo "install-deps: all packages present"
