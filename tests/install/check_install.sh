#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the result as a user
# and a desktop would see it: the files in their places, the desktop entry
# and AppStream metadata valid, --help and --version answering without a
# window, and the installed program starting on a first-run catalogue with
# the shipped templates found.
#   check_install.sh CMAKE BUILD_DIR
set -euo pipefail
cmake="$1"
build="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

desktop_id=example.marrowind.Kestrelview
for f in bin/kestrelview bin/kestrelview-catalogue \
         share/kestrelview/Templates/Index.html share/kestrelview/Templates/Detail.html \
         share/kestrelview/Templates/Person.htm share/kestrelview/Templates/Address.htm \
         share/kestrelview/Templates/Birthday.htm share/kestrelview/beach.jpg \
         share/kestrelview/Templates/Gallery/Index.html share/kestrelview/Templates/Gallery/Detail.html \
         share/kestrelview/Templates/Gallery/Person.html share/kestrelview/Templates/Gallery/Address.html \
         share/kestrelview/Templates/Gallery/Birthday.html share/kestrelview/Templates/Gallery/gallery.css \
         share/kestrelview/Templates/Gallery/gallery.js \
         share/kestrelview/screenshots/main-window.png \
         share/kestrelview/help/index.html share/kestrelview/help/contexts.tsv \
         "share/applications/$desktop_id.desktop" "share/metainfo/$desktop_id.metainfo.xml" \
         share/icons/hicolor/scalable/apps/kestrelview.svg \
         share/icons/hicolor/48x48/apps/kestrelview.png share/icons/hicolor/256x256/apps/kestrelview.png; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
grep -q '^Categories=Graphics;Photography;$' "$prefix/share/applications/$desktop_id.desktop" \
  || fail "desktop entry categories"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/$desktop_id.desktop" || fail "desktop-file-validate"
else
  echo "desktop-file-validate not installed: not run"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/$desktop_id.metainfo.xml" >"$work/appstream.txt" 2>&1 \
    || { cat "$work/appstream.txt"; fail "appstreamcli validate"; }
else
  echo "appstreamcli not installed: not run"
fi

# --help and --version need no display at all.
version="$(env -u DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/kestrelview" --version)" || fail "kestrelview --version"
[ "$version" = "Kestrelview 2.1" ] || fail "kestrelview --version printed '$version'"
help="$(env -u DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/kestrelview" --help)" || fail "kestrelview --help"
for switch in "-R" "-S" "Reset"; do
  grep -q -- "$switch" <<<"$help" || fail "kestrelview --help does not name $switch"
done
tool_help="$("$prefix/bin/kestrelview-catalogue" --help)" || fail "kestrelview-catalogue --help"
for command in create sql tables bulk-load generate-album upload-site; do
  grep -q "^  $command " <<<"$tool_help" || fail "kestrelview-catalogue --help does not list $command"
done
[ "$("$prefix/bin/kestrelview-catalogue" --version)" = "kestrelview-catalogue 2.1" ] || fail "kestrelview-catalogue --version"

# The first start makes the default catalogue in the user's data folder and
# opens the main window on it.
mkdir -p "$work/home" "$work/run"
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
catalogue="$XDG_DATA_HOME/Kestrelview/Database"
(cd "$work/run" && QT_QPA_PLATFORM=offscreen KV_SCREENSHOT="$work/shot.png" \
   timeout 120 "$prefix/bin/kestrelview" -S) || fail "the installed program did not start and end cleanly"
[ -f "$catalogue/catalogue.sqlite" ] || fail "no default catalogue made in $catalogue"
[ -s "$work/shot.png" ] || fail "the main window was not shown"

# The installed programs find their shipped templates.
settings="$("$prefix/bin/kestrelview-catalogue" settings "$catalogue" --user Supervisor)" || fail "kestrelview-catalogue settings"
for name in AddressTemplate BirthdayTemplate PersonTemplate; do
  value="$(awk -F'\t' -v n="$name" '$1 == n { print $2 }' <<<"$settings")"
  case "$value" in
    "$prefix"/share/kestrelview/Templates/*) [ -f "$value" ] || fail "$name names a missing file: $value" ;;
    *) fail "$name is '$value', not a shipped template" ;;
  esac
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "install checks passed"
