# Cross build for the controller's CPU: 32-bit big-endian PowerPC, with
# Debian's powerpc-linux-gnu toolchain. The test binaries run on the PC under
# qemu-user, so CTest (and gtest_discover_tests at build time) go through the
# emulator.
#   cmake -S . -B build/ppc -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-powerpc.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR powerpc)

set(NANDPROG_TARGET_TRIPLE powerpc-linux-gnu)
set(NANDPROG_TARGET_SYSROOT /usr/${NANDPROG_TARGET_TRIPLE})

set(CMAKE_C_COMPILER ${NANDPROG_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${NANDPROG_TARGET_TRIPLE}-g++)

# Libraries, headers and CMake packages come from the target's tree only;
# programs run during the build are the PC's.
set(CMAKE_FIND_ROOT_PATH ${NANDPROG_TARGET_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(NANDPROG_QEMU_PPC qemu-ppc)
if(NOT NANDPROG_QEMU_PPC)
  message(FATAL_ERROR "qemu-ppc not found: install qemu-user (scripts/install-deps.sh target)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${NANDPROG_QEMU_PPC} -L ${NANDPROG_TARGET_SYSROOT})
