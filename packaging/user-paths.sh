# shellcheck shell=bash disable=SC2034
# Where a per-user installation lives; sourced by install-user.sh and
# uninstall-user.sh so both always agree.
#
# The installation folder holds bin/zeva-notara, share/… and, at its root, the
# marker that makes it self-updatable. The launcher entry and the icons go
# where the desktop looks for them; the manifest lists everything the install
# wrote, for the uninstall.

user_paths_die() {
  echo "$*" >&2
  exit 1
}

# XDG base directories count only when absolute.
xdg_dir() {  # value, default
  case $1 in
    /*) printf '%s\n' "$1" ;;
    *) printf '%s\n' "$2" ;;
  esac
}

[ -n "${HOME:-}" ] || user_paths_die "HOME is not set."
case $HOME in /*) ;; *) user_paths_die "HOME is not an absolute path: $HOME" ;; esac

app_id=org.zeva.notara.desktop
program=zeva-notara
folder=$HOME/.local/lib/zeva-notara-desktop
marker_name=.zeva-notara-installation
binary=$folder/bin/$program
data_home=$(xdg_dir "${XDG_DATA_HOME:-}" "$HOME/.local/share")
state_home=$(xdg_dir "${XDG_STATE_HOME:-}" "$HOME/.local/state")
applications=$data_home/applications
desktop_file=$applications/$app_id.desktop
hicolor=$data_home/icons/hicolor
user_bin=$HOME/.local/bin
manifest_dir=$state_home/zeva-notara-desktop
manifest=$manifest_dir/install-user.manifest

# The manifest holds one path a line.
for path in "$folder" "$data_home" "$state_home"; do
  case $path in *$'\n'*) user_paths_die "A path with a line break is not supported: $path" ;; esac
done

is_installation() {  # folder
  [ -f "$1/$marker_name" ] && [ "$(cat "$1/$marker_name")" = "$app_id" ]
}

# Keeps the user's icon cache honest: GTK reads the icon folders directly
# unless a cache exists, and then the cache must follow.
refresh_icons() {
  [ -d "$hicolor" ] || return 0
  touch "$hicolor"
  if [ -f "$hicolor/icon-theme.cache" ] && command -v gtk-update-icon-cache >/dev/null; then
    gtk-update-icon-cache --quiet --force --ignore-theme-index "$hicolor" || true
  fi
}

# The desktop database (mimeinfo.cache) is where xdg-open looks for the
# handler of zeva-notara:// links.
refresh_desktop_database() {
  [ -d "$applications" ] || return 0
  if command -v update-desktop-database >/dev/null; then
    update-desktop-database -q "$applications" || true
  fi
}
