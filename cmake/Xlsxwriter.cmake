# libxlsxwriter for the Windows build: Debian's source package (fetched by scripts/install-deps.sh
# into the cache folder) built with the same mingw-w64 toolchain and Debian's mingw zlib, as a
# static library, so that the plug-in imports nothing beyond the system's DLLs.
# The imported target is `xlsxwriter`; the native build takes Debian's libxlsxwriter-dev instead.
include(ExternalProject)

set(ZX_XLSXWRITER_VERSION 1.1.4)
if(DEFINED ENV{ZX_THIRD_PARTY_CACHE})
  set(zx_cache $ENV{ZX_THIRD_PARTY_CACHE})
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(zx_cache $ENV{XDG_CACHE_HOME}/zavrometix)
else()
  set(zx_cache $ENV{HOME}/.cache/zavrometix)
endif()
set(ZX_XLSXWRITER_SOURCE ${zx_cache}/libxlsxwriter-${ZX_XLSXWRITER_VERSION}
    CACHE PATH "Debian's libxlsxwriter source, unpacked by apt-get source")
if(NOT EXISTS ${ZX_XLSXWRITER_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No libxlsxwriter source in ${ZX_XLSXWRITER_SOURCE}: run scripts/install-deps.sh")
endif()

set(zx_mingw_root /usr/i686-w64-mingw32)
set(zx_xlsxwriter_prefix ${CMAKE_BINARY_DIR}/third_party/xlsxwriter)
set(zx_xlsxwriter_library ${zx_xlsxwriter_prefix}/lib/libxlsxwriter.a)
# Its error messages name their source file: the file's place in the package, not in the cache.
# Each function in a section of its own, so that the linker drops what the programs never call.
set(zx_xlsxwriter_flags "-ffile-prefix-map=${ZX_XLSXWRITER_SOURCE}/=libxlsxwriter/ -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables")

ExternalProject_Add(xlsxwriter_build
  SOURCE_DIR ${ZX_XLSXWRITER_SOURCE}
  BINARY_DIR ${CMAKE_BINARY_DIR}/third_party/xlsxwriter-build
  INSTALL_DIR ${zx_xlsxwriter_prefix}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/i686-w64-mingw32.cmake
    -DCMAKE_BUILD_TYPE=MinSizeRel
    -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
    -DCMAKE_INSTALL_LIBDIR=lib
    -DCMAKE_C_FLAGS=${zx_xlsxwriter_flags}
    -DBUILD_SHARED_LIBS=OFF
    -DUSE_DTOA_LIBRARY=ON
    -DZLIB_LIBRARY=${zx_mingw_root}/lib/libz.a
    -DZLIB_INCLUDE_DIR=${zx_mingw_root}/include
  BUILD_BYPRODUCTS ${zx_xlsxwriter_library}
  UPDATE_COMMAND ""
  USES_TERMINAL_BUILD OFF)

file(MAKE_DIRECTORY ${zx_xlsxwriter_prefix}/include)
add_library(xlsxwriter STATIC IMPORTED GLOBAL)
set_target_properties(xlsxwriter PROPERTIES
  IMPORTED_LOCATION ${zx_xlsxwriter_library}
  INTERFACE_INCLUDE_DIRECTORIES ${zx_xlsxwriter_prefix}/include
  INTERFACE_LINK_LIBRARIES ${zx_mingw_root}/lib/libz.a)
add_dependencies(xlsxwriter xlsxwriter_build)
