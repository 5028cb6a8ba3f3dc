# Sourced by the Wine scripts: the environment of every Wine command of this project.
# ZX_WINEARCH chooses the kind of Windows: win32 (default) or win64, where the programs run as
# 32-bit programs under WoW64. WINEPREFIX, when not given, is the test prefix of the win32 build
# (ZX_WINEPREFIX_BASE, set by CTest), with "64" appended for the 64-bit one.
zx_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEARCH=${ZX_WINEARCH:-win32}
case $WINEARCH in
  win32) zx_prefix_suffix= ;;
  win64) zx_prefix_suffix=64 ;;
  *)
    echo "ZX_WINEARCH must be win32 or win64, not '$WINEARCH'" >&2
    return 2 2>/dev/null || exit 2
    ;;
esac
export WINEPREFIX=${WINEPREFIX:-${ZX_WINEPREFIX_BASE:-$zx_root/build/win32/wineprefix}$zx_prefix_suffix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
