# Sourced by the tests that run a whole Wine session inside a mount namespace of their own (a folder
# mounted read-only, or as a small tmpfs), with a wineserver of its own: a server started outside
# would write straight through. Exits 77 (skipped) where that cannot be done; then sets up Wine's
# environment (ZX_WINE_RUN: the Wine wrapper of the run) and `programs`, the folder under C:\ where
# the installer puts the programs in this kind of Windows.
skip() {
  echo "SKIPPED: $*"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "only root may mount a file system here (uid $(id -u))"
unshare -m true 2>/dev/null || skip "unshare -m is not permitted here"
source "$(dirname "$ZX_WINE_RUN")/wine-env.sh"
[ -f "$WINEPREFIX/system.reg" ] || { echo "no Wine prefix at $WINEPREFIX" >&2; exit 1; }
case $WINEARCH in
  win64) programs='Program Files (x86)' ;;
  *) programs='Program Files' ;;
esac
