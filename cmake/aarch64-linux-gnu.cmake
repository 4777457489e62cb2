# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu;
# programs and tests run under qemu-aarch64 (qemu-user). Used by
# scripts/cross-aarch64.sh:
#   cmake -S . -B build-aarch64 --toolchain cmake/aarch64-linux-gnu.cmake -DBUILD_QUILLPAD=OFF
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# The cross compiler's own tree, and / for arm64 libraries installed through
# Debian's multiarch (zlib1g-dev:arm64 lives in /usr/lib/aarch64-linux-gnu).
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# CTest and GoogleTest's test discovery start every test program through this.
# The guest's dynamic loader comes from the cross compiler's tree, and so must
# its C library: the loader searches the multiarch directories first, where
# zlib1g-dev:arm64 brings a libc6:arm64 of another build, whose view of the
# loader's private data differs (its first pthread_create then spins for
# ever). LD_LIBRARY_PATH puts the cross tree's libraries before them.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu
    -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)
# Test programs that start others (webtally itself, faketime) cannot do so
# under qemu-user without the kernel's binfmt_misc, so their test lists are
# read when CTest runs, not while building.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
