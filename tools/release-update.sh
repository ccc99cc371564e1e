#!/usr/bin/env bash
# Publishes an update of ZEVA Notara: from a build, the update bundle (the
# installation folder as a tar.gz, with its marker), its minisign signature
# and the manifest the update server answers with.
#
#   tools/release-update.sh BUILD_DIR SECRET_KEY_FILE BASE_URL OUT_DIR
#                           [--version X.Y.Z] [--notes TEXT] [--component NAME]
#                           [--public-key FILE]
#
# BUILD_DIR        a configured and built CMake build folder
# SECRET_KEY_FILE  the minisign secret key (minisign -G); "-" reads the key
#                  file's text from $ZEVA_UPDATE_SECRET_KEY instead. A key
#                  with a password reads it from $ZEVA_UPDATE_KEY_PASSWORD
#                  when set, else asks on the terminal.
# BASE_URL         https address of the folder the bundle is served from
# OUT_DIR          where manifest.json and the bundle are written
# --version        the version announced (default: the project's version)
# --notes          release notes shown in the update notice
# --component      bundle only this install component of the build
# --public-key     the minisign public key the installed application trusts
#                  (default: the build's ZEVA_UPDATE_PUBLIC_KEY_FILE); the
#                  signature is checked against it before anything is written
set -euo pipefail
# Characters, not bytes, when the notes are read one by one.
export LC_ALL=C.UTF-8

app_id=org.zeva.notara.desktop
program=zeva-notara
marker_name=.zeva-notara-installation

die() {
  echo "release-update: $*" >&2
  exit 1
}

usage() {
  sed -n '2,/^set -euo/{/^#/s/^# \{0,1\}//p}' "$0" >&2
  exit 2
}

positional=()
version=
notes=
component=
public_key=
while [ $# -gt 0 ]; do
  case $1 in
    --version) [ $# -ge 2 ] || usage; version=$2; shift 2 ;;
    --notes) [ $# -ge 2 ] || usage; notes=$2; shift 2 ;;
    --component) [ $# -ge 2 ] || usage; component=$2; shift 2 ;;
    --public-key) [ $# -ge 2 ] || usage; public_key=$2; shift 2 ;;
    -h | --help) usage ;;
    --*) die "unknown option $1" ;;
    *) positional+=("$1"); shift ;;
  esac
done
[ ${#positional[@]} -eq 4 ] || usage
printf '%s' "$notes" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1 || die "the notes are not UTF-8 text."
build=${positional[0]}
secret_key=${positional[1]}
base_url=${positional[2]}
out=${positional[3]}

for tool in cmake minisign tar gzip base64; do
  command -v "$tool" >/dev/null || die "$tool is needed (tools/install-deps.sh installs it)."
done

cache=$build/CMakeCache.txt
[ -f "$cache" ] || die "$build is not a CMake build folder (no CMakeCache.txt)."
cache_value() {  # name
  sed -n "s/^$1:[A-Z]*=//p" "$cache" | head -n 1
}

# The version the update service compares, from the project unless given.
[ -n "$version" ] || version=$(cache_value CMAKE_PROJECT_VERSION)
[[ $version =~ ^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?$ ]] ||
  die "not a version (X.Y.Z[-pre]): '$version'"

# The program finds its bundle under linux-<architecture>-tar.gz.
arch=$(uname -m)
system_file=$(find "$build/CMakeFiles" -maxdepth 2 -name CMakeSystem.cmake 2>/dev/null | head -n 1)
if [ -n "$system_file" ]; then
  built_for=$(sed -n 's/^set(CMAKE_SYSTEM_PROCESSOR "\(.*\)")$/\1/p' "$system_file")
  [ -n "$built_for" ] && arch=$built_for
fi
case $arch in
  x86_64 | aarch64) ;;
  amd64) arch=x86_64 ;;
  arm64) arch=aarch64 ;;
  *) die "unsupported architecture: $arch" ;;
esac

# The program refuses downloads that are not https.
case $base_url in
  https://?*) ;;
  *) die "BASE_URL must be an https address: $base_url" ;;
esac
case $base_url in */) ;; *) base_url=$base_url/ ;; esac
case $base_url in *[[:space:]\"\\]*) die "BASE_URL holds a space, a quote or a backslash." ;; esac

work=$(mktemp -d "${TMPDIR:-/tmp}/zeva-release.XXXXXX")
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

# The secret key: a file, or the environment; never copied anywhere else
# than this private work folder.
if [ "$secret_key" = - ]; then
  [ -n "${ZEVA_UPDATE_SECRET_KEY:-}" ] || die "ZEVA_UPDATE_SECRET_KEY is empty."
  (umask 077 && printf '%s\n' "$ZEVA_UPDATE_SECRET_KEY" >"$work/secret.key")
  secret_key=$work/secret.key
fi
[ -r "$secret_key" ] || die "cannot read the secret key $secret_key"

# 1. The installation folder exactly as an install makes it, plus the marker
# that lets the installed application update itself.
install_args=(--install "$build" --prefix /app --strip)
[ -n "$component" ] && install_args+=(--component "$component")
DESTDIR=$work/stage cmake "${install_args[@]}" >/dev/null || die "cmake --install failed."
root=$work/stage/app
if [ ! -f "$root/bin/$program" ] || [ ! -x "$root/bin/$program" ]; then
  die "the install did not produce bin/$program."
fi
printf '%s\n' "$app_id" >"$root/$marker_name"
chmod -R u+rwX,go+rX,go-w "$root"

# 2. The bundle: members sorted, owned by nobody in particular, dated by
# SOURCE_DATE_EPOCH when set, so that a rebuild gives the same bytes.
name=zeva-notara-desktop-$version-linux-$arch.tar.gz
mtime=${SOURCE_DATE_EPOCH:-$(date +%s)}
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$mtime" --format=pax \
  --pax-option=exthdr.name=%d/PaxHeaders/%f,delete=atime,delete=ctime \
  -C "$root" -cf - . | gzip -n -9 >"$work/$name"

# 3. The signature, checked against the key the build trusts: a bundle the
# installed application would refuse is never published.
minisign_args=(-S -s "$secret_key" -m "$work/$name" -x "$work/$name.minisig"
  -t "zeva-notara-desktop $version linux-$arch")
if [ -n "${ZEVA_UPDATE_KEY_PASSWORD:-}" ]; then
  printf '%s\n' "$ZEVA_UPDATE_KEY_PASSWORD" | minisign "${minisign_args[@]}" >/dev/null ||
    die "minisign could not sign the bundle."
else
  minisign "${minisign_args[@]}" >/dev/null || die "minisign could not sign the bundle."
fi
trusted_key=${public_key:-$(cache_value ZEVA_UPDATE_PUBLIC_KEY_FILE)}
[ -f "$trusted_key" ] || die "no public key to check the signature with: '$trusted_key'"
minisign -V -q -p "$trusted_key" -m "$work/$name" -x "$work/$name.minisig" >/dev/null ||
  die "the secret key does not match the public key the application trusts ($trusted_key)."
signature=$(base64 -w0 "$work/$name.minisig")

# 4. The manifest: JSON strings escaped by hand, no other tool needed.
json_string() {
  local s=$1 out='' c code i
  for ((i = 0; i < ${#s}; i++)); do
    c=${s:i:1}
    case $c in
      '"') out+='\"' ;;
      \\) out+=\\\\ ;;
      $'\n') out+='\n' ;;
      $'\r') out+='\r' ;;
      $'\t') out+='\t' ;;
      *)
        printf -v code '%d' "'$c"
        if [ "$code" -ge 0 ] && [ "$code" -lt 32 ]; then
          printf -v c '\\u%04x' "$code"
        fi
        out+=$c
        ;;
    esac
  done
  printf '"%s"' "$out"
}
pub_date=$(date -u +%Y-%m-%dT%H:%M:%SZ)
platform_key=linux-$arch-tar.gz
manifest=$work/manifest.json
{
  printf '{\n'
  printf '  "version": %s,\n' "$(json_string "$version")"
  printf '  "notes": %s,\n' "$(json_string "$notes")"
  printf '  "pub_date": %s,\n' "$(json_string "$pub_date")"
  printf '  "platforms": {\n'
  printf '    %s: {\n' "$(json_string "$platform_key")"
  printf '      "url": %s,\n' "$(json_string "$base_url$name")"
  printf '      "signature": %s\n' "$(json_string "$signature")"
  printf '    }\n'
  printf '  }\n'
  printf '}\n'
} >"$manifest"

mkdir -p "$out"
cp "$work/$name" "$out/$name.tmp"
mv "$out/$name.tmp" "$out/$name"
cp "$manifest" "$out/manifest.json.tmp"
mv "$out/manifest.json.tmp" "$out/manifest.json"

echo "Update $version for linux-$arch:"
echo "  $out/$name  (serve it at $base_url$name)"
echo "  $out/manifest.json  (the update server's answer to older versions)"
