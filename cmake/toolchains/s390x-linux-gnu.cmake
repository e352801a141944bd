# Cross build for s390x Linux (big-endian); tests run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(NALT_CROSS_TRIPLE s390x-linux-gnu)
set(NALT_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
