# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads), linked statically so
# the programs need no compiler DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Packages built for Windows (Qt, GoogleTest) are searched only in the compiler's own root and
# in the folders given by CMAKE_PREFIX_PATH or POSQUILL_QT_MINGW / POSQUILL_GTEST_MINGW.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
foreach(_root IN LISTS CMAKE_PREFIX_PATH ITEMS "$ENV{POSQUILL_QT_MINGW}" "$ENV{POSQUILL_GTEST_MINGW}")
  if(_root AND IS_DIRECTORY "${_root}")
    list(APPEND CMAKE_FIND_ROOT_PATH "${_root}")
  endif()
endforeach()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
