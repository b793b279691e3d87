#!/usr/bin/env bash
# The Debian package from end to end: tools/package builds it from this build, then, in a private
# mount namespace where /usr, /etc and /var are overlays on a scratch folder (the machine's own
# stay untouched), dpkg installs it, the files are checked, the installed tool does the whole
# demonstration, dpkg purges it, and nothing it brought or wrote may remain.
#   package_test.sh <source folder> <build folder> <iehomefix_demo>
# Exit 77 (skipped) where the machine does not allow the private namespace and overlays.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if [ "${1:-}" = --inside ]; then
  shift
  deb=$1 demo=$2 scratch=$3

  # The upper layers on a file system of their own: the scratch folder may lie on an overlay.
  mount -t tmpfs -o mode=0755 tmpfs "$scratch" || exit 77
  for dir in usr etc var; do
    mkdir -p "$scratch/$dir/upper" "$scratch/$dir/work"
    mount -t overlay overlay \
      -o "lowerdir=/$dir,upperdir=$scratch/$dir/upper,workdir=$scratch/$dir/work" "/$dir" ||
      exit 77
  done

  dpkg -i "$deb" >"$scratch/dpkg-install.log" 2>&1 || { cat "$scratch/dpkg-install.log"; fail "dpkg -i"; }

  lib=/usr/lib/iehomefix
  for f in "$lib/IEHomeFix" "$lib/skin/main_wnd.xml" "$lib/tpl/index.html" "$lib/script_engine.cache" \
           /usr/share/applications/iehomefix.desktop \
           /usr/share/icons/hicolor/scalable/apps/iehomefix.svg \
           /usr/share/polkit-1/actions/example.zorvik.iehomefix.policy \
           /usr/share/doc/iehomefix/copyright; do
    [ -f "$f" ] || fail "not installed: $f"
  done
  [ -x "$lib/IEHomeFix" ] || fail "the executable cannot be run"
  [ "$(readlink -f /usr/bin/iehomefix)" = "$lib/IEHomeFix" ] || fail "/usr/bin/iehomefix is no link to the tool"
  grep -qx "Exec=pkexec $lib/IEHomeFix" /usr/share/applications/iehomefix.desktop ||
    fail "the menu entry does not start the installed tool through pkexec"
  grep -q "exec.path\">$lib/IEHomeFix<" /usr/share/polkit-1/actions/example.zorvik.iehomefix.policy ||
    fail "the polkit action does not name the installed tool"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate /usr/share/applications/iehomefix.desktop || fail "menu entry not valid"
  fi
  [ "$(stat -c %U:%G "$lib/IEHomeFix")" = root:root ] || fail "files not owned by root"

  # The installed tool, run where it is, through the link on the PATH: it keeps its log there.
  "$demo" --installed /usr/bin/iehomefix "$scratch/shots" >"$scratch/demo.log" 2>&1 ||
    { cat "$scratch/demo.log"; fail "the installed tool's demonstration"; }
  grep -q "The repair ran to its end" "$scratch/demo.log" || fail "the demonstration did not finish"
  # The tool keeps its offline log beside itself when the server cannot be reached: purging
  # takes such a file too.
  [ -f "$lib/LogIni.ini" ] || printf '[offline]\n' >"$lib/LogIni.ini"

  dpkg --purge iehomefix >"$scratch/dpkg-purge.log" 2>&1 || { cat "$scratch/dpkg-purge.log"; fail "dpkg --purge"; }
  [ ! -e "$lib" ] || fail "$lib remains: $(ls -A "$lib")"
  [ ! -e /usr/bin/iehomefix ] || fail "/usr/bin/iehomefix remains"

  # What the install and the purge left in the overlays: nothing new outside dpkg's own records
  # and log and the caches the desktop's triggers rebuild (which must not name the package),
  # nothing of the machine removed, and no record of the package.
  for dir in usr etc var; do
    while IFS= read -r -d '' f; do
      rel=${f#"$scratch/$dir/upper"}
      path="/$dir$rel"
      case "$path" in
        /var/lib/dpkg/* | /var/log/*) continue ;;
        /usr/share/icons/*/icon-theme.cache | /usr/share/applications/mimeinfo.cache)
          ! grep -q iehomefix "$path" || fail "the package remains in $path"
          continue ;;
      esac
      [ -c "$f" ] && fail "removed from the machine: $path"
      [ -e "/proc/1/root$path" ] || [ -L "/proc/1/root$path" ] || fail "remains: $path"
    done < <(find "$scratch/$dir/upper" -mindepth 1 ! -type d -print0)
  done
  ! ls /var/lib/dpkg/info/iehomefix.* >/dev/null 2>&1 || fail "dpkg still records the package"
  ! grep -qx "Package: iehomefix" /var/lib/dpkg/status || fail "dpkg status still lists the package"
  echo "package installed, ran and purged cleanly"
  exit 0
fi

source_dir=$1 build_dir=$2 demo=$3
[ "$(id -u)" -eq 0 ] || { echo "skipped: needs root for dpkg and the private mounts"; exit 77; }
command -v unshare >/dev/null || { echo "skipped: no unshare"; exit 77; }

"$source_dir/tools/package" --build-dir "$build_dir" || fail "tools/package"
deb=$(ls "$build_dir"/package/iehomefix_*_"$(dpkg --print-architecture)".deb)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 0755 "$scratch"
mount_status=0
unshare --mount --propagation private -- "$0" --inside "$deb" "$demo" "$scratch" || mount_status=$?
[ "$mount_status" -ne 77 ] || { echo "skipped: overlays cannot be mounted here"; exit 77; }
[ "$mount_status" -eq 0 ] || exit "$mount_status"
[ ! -e /usr/lib/iehomefix ] || fail "the machine's own /usr was touched"
