# Cross build for 32-bit little-endian i686 with Debian's g++-i686-linux-gnu,
# linked statically and run by qemu-i386-static:
#   cmake -S . -B build/i686 -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-linux-gnu.cmake
set(UNPACK_CROSS_TRIPLET i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(UNPACK_CROSS_QEMU qemu-i386-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
