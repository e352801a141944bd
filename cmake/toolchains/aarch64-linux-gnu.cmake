# Cross build for ARM64 Linux; tests run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(NALT_CROSS_TRIPLE aarch64-linux-gnu)
set(NALT_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
