# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix thread
# model: std::thread and std::mutex need it). CS_WINDOWS_PREFIX, when set,
# is where the cross-built libraries live (scripts/build-windows.sh sets it).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CS_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CS_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CS_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${CS_MINGW_TRIPLET}-windres)

if(NOT CS_WINDOWS_PREFIX AND DEFINED ENV{CS_WINDOWS_PREFIX})
  set(CS_WINDOWS_PREFIX "$ENV{CS_WINDOWS_PREFIX}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CS_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${CS_MINGW_TRIPLET})
if(CS_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${CS_WINDOWS_PREFIX}/qt ${CS_WINDOWS_PREFIX}/prefix)
  # pkg-config must see the cross-built libraries only, never the host's.
  set(ENV{PKG_CONFIG_LIBDIR} "${CS_WINDOWS_PREFIX}/prefix/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
