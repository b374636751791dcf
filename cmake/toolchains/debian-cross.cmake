# What the Debian cross toolchain files share. Set before including:
#   UNPACK_CROSS_TRIPLET  the GNU triplet, e.g. s390x-linux-gnu (gcc-TRIPLET, /usr/TRIPLET)
#   UNPACK_CROSS_QEMU     the qemu-user-static program that runs the target's programs
# CTest, gtest_discover_tests and the test helper that starts the programs run
# the target's programs through CMAKE_CROSSCOMPILING_EMULATOR.
#
# Every program is linked statically: qemu then needs no folder of target
# libraries, and qemu-i386 7.2 hangs in the child of a fork() of a dynamically
# linked i686 program, which the tests that start the real programs do.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${UNPACK_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${UNPACK_CROSS_TRIPLET}-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Headers, libraries and packages of the target only; programs of the host.
set(CMAKE_FIND_ROOT_PATH /usr/${UNPACK_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(UNPACK_CROSS_QEMU_PROGRAM ${UNPACK_CROSS_QEMU} NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${UNPACK_CROSS_QEMU_PROGRAM})
