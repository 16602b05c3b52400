# Cross-compiles the Qt-free part for 64-bit Windows with Debian's mingw-w64 (the POSIX thread
# model, so that std::thread and std::mutex exist), and runs what it builds under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_kuvra_mingw x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${_kuvra_mingw}-gcc-posix ${_kuvra_mingw}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_kuvra_mingw}-g++-posix ${_kuvra_mingw}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${_kuvra_mingw}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${_kuvra_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe each: no libstdc++, libgcc or winpthread DLL to carry beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Programs built here run on this machine through wine (Debian's wine64).
find_program(KUVRA_WINE NAMES wine64 wine HINTS /usr/lib/wine)
if(KUVRA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KUVRA_WINE})
endif()
