# Cross-building for 64-bit Windows with Debian's mingw-w64 (posix thread model, for
# std::thread and std::mutex). Libraries, headers and packages come only from the prefix
# of cross-built dependencies (scripts/build-windows-deps) and the toolchain's own folder;
# programs are the build machine's. Tests run under wine.
#   -DQEL_WINDOWS_DEPS=<prefix>   (or the environment variable of the same name)
#   -DQEL_WINEPREFIX=<folder>     wine's folder for the tests (default: wine's own)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QEL_MINGW_HOST x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${QEL_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QEL_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${QEL_MINGW_HOST}-windres)

# The toolchain file is read again for every compiler check: carry the settings there.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QEL_WINDOWS_DEPS QEL_WINEPREFIX)
if(NOT QEL_WINDOWS_DEPS AND DEFINED ENV{QEL_WINDOWS_DEPS})
  set(QEL_WINDOWS_DEPS "$ENV{QEL_WINDOWS_DEPS}")
endif()
if(NOT QEL_WINDOWS_DEPS)
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(QEL_WINDOWS_DEPS "$ENV{XDG_CACHE_HOME}/qel/windows-deps")
  else()
    set(QEL_WINDOWS_DEPS "$ENV{HOME}/.cache/qel/windows-deps")
  endif()
endif()
set(QEL_WINDOWS_DEPS "${QEL_WINDOWS_DEPS}" CACHE PATH "Prefix of the cross-built dependencies")

set(CMAKE_FIND_ROOT_PATH /usr/${QEL_MINGW_HOST} ${QEL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: the C++ runtime and winpthreads linked in, no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests run through wine, quietly; a folder of its own keeps them off the user's wine.
set(QEL_WINE_ENV WINEDEBUG=-all)
if(QEL_WINEPREFIX)
  list(APPEND QEL_WINE_ENV WINEPREFIX=${QEL_WINEPREFIX})
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR env ${QEL_WINE_ENV} wine)
