# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix
# thread model, which std::thread and std::mutex need).
#
# VORLIX_WIN64_PREFIX (or the environment variable of the same name) names
# the folder with the cross-built libraries; scripts/windows.sh makes it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VORLIX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VORLIX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VORLIX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VORLIX_MINGW_TRIPLE}-windres)
set(CMAKE_AR /usr/bin/${VORLIX_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${VORLIX_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

if(NOT VORLIX_WIN64_PREFIX AND DEFINED ENV{VORLIX_WIN64_PREFIX})
  set(VORLIX_WIN64_PREFIX $ENV{VORLIX_WIN64_PREFIX})
endif()
# try_compile projects see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VORLIX_WIN64_PREFIX)

# Headers and libraries come from the cross-built prefix and MinGW's own
# sysroot only, never from the Linux system; programs run on the host.
set(CMAKE_FIND_ROOT_PATH /usr/${VORLIX_MINGW_TRIPLE} ${VORLIX_WIN64_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine.
if(EXISTS /usr/lib/wine/wine64)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
endif()
