# Cross build for 64-bit big-endian s390x with Debian's g++-s390x-linux-gnu,
# linked statically and run by qemu-s390x-static:
#   cmake -S . -B build/s390x -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/s390x-linux-gnu.cmake
set(UNPACK_CROSS_TRIPLET s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(UNPACK_CROSS_QEMU qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
