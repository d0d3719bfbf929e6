# Cross-builds 32-bit Windows programs with MinGW-w64 (Debian: g++-mingw-w64-i686):
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(STRATA_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# Floating point in SSE2 registers, rounded after every operation as in the
# 64-bit program: GCC 12's C++ leaves x87 intermediates at extended precision
# until they happen to be stored, so terrain and falls could come out a cell
# apart between the two builds of one world. (Every processor Windows 8 and
# later runs on has SSE2.)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# Debian's `wine` starts 32-bit programs with its 32-bit loader (wine32),
# which needs a system that can run 32-bit code.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
