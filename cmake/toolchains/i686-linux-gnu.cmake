# Cross build for 32-bit x86 Linux; tests run under qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(NALT_CROSS_TRIPLE i686-linux-gnu)
set(NALT_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
