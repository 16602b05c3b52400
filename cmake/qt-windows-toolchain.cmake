# The toolchain of the Qt for Windows that scripts/qt_windows.sh builds (64-bit Windows,
# Debian's mingw-w64 with the POSIX thread model). Only that script uses it, and its content is
# part of the Qt cache's key: a change to the programs' own toolchain does not rebuild Qt.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_qt_mingw x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${_qt_mingw}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_qt_mingw}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${_qt_mingw}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${_qt_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
