#!/usr/bin/env bash
# Installs every Debian package the build, the application and the tests need.
# Safe to run again: apt-get is only called when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev libglib2.0-dev libglib2.0-bin
  libcurl4-openssl-dev libssl-dev openssl ca-certificates
  nlohmann-json3-dev libicu-dev libsodium-dev libarchive-dev
  libcpp-httplib-dev minisign zlib1g-dev libbrotli-dev
  googletest libgtest-dev libgmock-dev
  xvfb xauth dbus dbus-x11 at-spi2-core python3-pyatspi
  # Real key presses into the real program's windows.
  libxtst-dev
  # Spelling of the platform's editors: the engine's checker and French.
  libenchant-2-2 hunspell-fr
  # The engine's sandbox of the pages' processes and their filtered bus.
  bubblewrap xdg-dbus-proxy
  librsvg2-bin imagemagick x11-apps x11-utils
  # Closing and quitting as on a desktop: a real window manager.
  openbox
  icnsutils
  fonts-dejavu-core
  # Proxies as the desktop sets them: GIO's resolvers (GNOME settings, PAC
  # through glib-pacrunner and libproxy's JavaScript runner, the environment).
  glib-networking glib-networking-services gsettings-desktop-schemas
  dconf-gsettings-backend libproxy1-plugin-webkit
  # Network tests: namespaces, a real proxy, the desktop's settings in dconf.
  iproute2 tinyproxy dconf-cli
  # Listening in the pages: capture from the audio server (pulsesrc),
  # MediaRecorder's transcoding and encoders; a real PulseAudio for the tests.
  gstreamer1.0-pulseaudio gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-libav pulseaudio
  # The audio server followed while a page listens (its loss ends the capture).
  libpulse-dev
  # Packaging: validators, the link-handler checks, CPack's dependency scan.
  desktop-file-utils appstream xdg-utils dpkg-dev file lintian
)

# `install-deps.sh fuzz`: the compiler of the fuzz targets as well.
if [ "${1:-}" = fuzz ]; then
  packages+=(clang-16 libc++-16-dev libc++abi-16-dev libclang-rt-16-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
