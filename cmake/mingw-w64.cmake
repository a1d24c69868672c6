# Cross-compiling for 64-bit Windows with Debian's mingw-w64, POSIX-threads
# flavour (std::thread and std::mutex need it). The libraries built for Windows
# by scripts/windows.sh live under VEXALOID_WIN_PREFIX (from the environment, so
# CMake's own trial builds see it too).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR ${triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${triple}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
if(DEFINED ENV{VEXALOID_WIN_PREFIX})
  list(PREPEND CMAKE_FIND_ROOT_PATH $ENV{VEXALOID_WIN_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only: nothing finds an import library of a DLL by mistake.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
