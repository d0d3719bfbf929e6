# What both MinGW-w64 toolchain files share; STRATA_MINGW_TRIPLET names the target.
set(CMAKE_SYSTEM_NAME Windows)
if(STRATA_MINGW_TRIPLET MATCHES "^x86_64")
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
else()
  set(CMAKE_SYSTEM_PROCESSOR x86)
endif()

# The POSIX-threads flavour: GCC 12's C++ library has std::thread and
# std::mutex only there (the win32 flavour, Debian's default, lacks them).
# Linked statically below, so the program still needs no DLL of its own.
set(CMAKE_C_COMPILER ${STRATA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${STRATA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${STRATA_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${STRATA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static: the C++ runtime, libgcc and winpthread go into the .exe, which then
# needs only DLLs every Windows has (KERNEL32, msvcrt and the like).
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
