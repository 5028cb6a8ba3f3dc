#!/usr/bin/env bash
# clang-tidy (the checks of .clang-tidy) and cppcheck over the project's own code: the portable
# core and the tool through the native build, the Windows programs through the mingw build; and
# the formatting of .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in native win32; do
  [ -f "build/$preset/compile_commands.json" ] || cmake --preset "$preset" >/dev/null
done

mingw=/usr/lib/gcc/i686-w64-mingw32/12-posix/include/c++
status=0
run-clang-tidy-14 -quiet -p build/native -j "$(nproc)" "$PWD/(shared|tools)/" >/tmp/zx-tidy-native.log 2>&1 ||
  { grep -E 'warning:|error:' /tmp/zx-tidy-native.log; status=1; }
run-clang-tidy-14 -quiet -p build/win32 -j "$(nproc)" \
  -extra-arg=--target=i686-w64-mingw32 -extra-arg=-isystem$mingw -extra-arg=-isystem$mingw/i686-w64-mingw32 \
  -extra-arg=-isystem$mingw/backward "$PWD/(agent|excel|update|setup)/.*\.cpp$" >/tmp/zx-tidy-win32.log 2>&1 ||
  { grep -E 'warning:|error:' /tmp/zx-tidy-win32.log; status=1; }

for platform in native win32; do
  defines=()
  [ $platform = win32 ] && defines=(-D_WIN32 -DUNICODE -D_UNICODE)
  cppcheck -q --std=c++17 --enable=warning,performance,portability --inline-suppr --error-exitcode=1 \
    --suppress=missingIncludeSystem --suppress=memsetClassFloat "${defines[@]}" \
    -I shared -I tools/zxdata shared tools agent excel update setup || status=1
done
# The repository's .clang-format, everywhere.
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror 2>&1 | grep -E 'error:' || true
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror >/dev/null 2>&1 || status=1

[ $status = 0 ] && echo "lint: clean"
exit $status
