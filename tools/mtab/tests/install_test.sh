#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the tree: exactly
# the layout's files, the programs' and libraries' RUNPATHs, a client that
# links no provider or profile library, the installed mtab reading the
# sample with nothing but the installed engine configuration, the desktop
# entry, and a man page that is clean and names every option of --help.
#
#   install_test.sh BUILD
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

# The layout.
expected=(
  bin/MTAdmin bin/mtab bin/mtsql
  lib/marrowby/libmtadbk.so lib/marrowby/services.inf
  share/marrowby/engine.ini share/marrowby/staff.db share/marrowby/staff.mtp
  share/marrowby/staff.sql
  share/man/man1/mtab.1
  share/applications/MTAdmin.desktop
  share/icons/hicolor/16x16/apps/marrowby-mtadmin.png
  share/icons/hicolor/32x32/apps/marrowby-mtadmin.png
)
[ -x "$build/bin/mtaddrbook" ] && expected+=(bin/mtaddrbook)
for lib in mtengine mtmapi mtdb32 mtprof32 mtui mtuirenderer; do
  expected+=("lib/marrowby/lib$lib.so.0" "lib/marrowby/lib$lib.so.0.1.0")
done
diff <(printf '%s\n' "${expected[@]}" | sort) \
     <(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) \
  || fail "the installed files differ from the layout (< expected, > installed)"

# RUNPATHs.
for program in "$prefix"/bin/*; do
  readelf -d "$program" | grep -q 'RUNPATH.*\[\$ORIGIN/../lib/marrowby[]:]' \
    || fail "$program lacks RUNPATH \$ORIGIN/../lib/marrowby"
done
for lib in "$prefix"/lib/marrowby/*.so*; do
  [ -L "$lib" ] && continue
  readelf -d "$lib" | grep -q 'RUNPATH.*\[\$ORIGIN\]' || fail "$lib lacks RUNPATH \$ORIGIN"
  if [ "$(basename "$lib")" != libmtadbk.so ]; then
    readelf -d "$lib" | grep -q 'SONAME.*\.so\.0\]' || fail "$lib has no versioned SONAME"
  fi
done
if readelf -d "$prefix/bin/mtab" | grep NEEDED | grep -Eq 'mtadbk|mtprof32|mtdb32'; then
  fail "mtab links the provider or the profile library"
fi

# The installed client on the installed sample: only the engine
# configuration is named; registry and module are found beside the
# libraries.
home=$prefix/home
mkdir -p "$home"
unset MT_MAPI_SERVICES MT_MAPI_PROFILES MT_MAPI_MODULE_PATH XDG_CONFIG_DIRS
export HOME=$home XDG_CONFIG_HOME=$home/.config
export MT_ENGINE_CONFIG=$prefix/share/marrowby/engine.ini
mtab=$prefix/bin/mtab
"$mtab" profile create installed
"$mtab" service add --config-file "$prefix/share/marrowby/staff.mtp"
listing=$("$mtab" list "Marrowby Tessaline/Sales")
grep -q '^user  Calloway Priya ' <<<"$listing" || fail "the installed mtab does not list Sales: $listing"

# Desktop entry and man page.
desktop-file-validate "$prefix/share/applications/MTAdmin.desktop"
warnings=$(groff -man -ww -z "$prefix/share/man/man1/mtab.1" 2>&1)
[ -z "$warnings" ] || fail "groff: $warnings"
page=$(sed 's/\\-/-/g' "$prefix/share/man/man1/mtab.1")
for command in "" "profile create" "profile delete" "profile list" "service add" \
    "service configure" hierarchy list resolve details sql export; do
  # shellcheck disable=SC2086
  for option in $("$mtab" $command --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
    grep -qF -- "$option" <<<"$page" || fail "man page lacks $option (mtab $command --help)"
  done
done
echo "install_test: layout, RUNPATHs, installed client, desktop entry and man page agree"
