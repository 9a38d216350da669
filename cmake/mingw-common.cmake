# The win32 thread model: its runtime imports nothing that Windows XP lacks.
set(CMAKE_C_COMPILER ${ZMI_MINGW_TRIPLET}-gcc-win32)
set(CMAKE_CXX_COMPILER ${ZMI_MINGW_TRIPLET}-g++-win32)
set(CMAKE_RC_COMPILER ${ZMI_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ZMI_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Tests of the cross build run under Wine, each in a prefix of its own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
# What ships carries no debug information: the static runtime's alone would
# double the size of the library.
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
