# Sourced by the Wine scripts: the environment of every Wine command of this project.
# WINEPREFIX defaults to the test prefix of the win32 build.
zx_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$zx_root/build/win32/wineprefix}
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
