# What the Linux cross builds share: Debian's cross compiler for the triple
# NALT_CROSS_TRIPLE, its sysroot, and tests run under qemu-user
# (NALT_CROSS_QEMU).  Included by the toolchain file of each target.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${NALT_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${NALT_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${NALT_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The target's libraries come from the cross toolchain only: a host that
# has some of its own for the same target (say /lib32) must not mix them in.
set(CMAKE_CROSSCOMPILING_EMULATOR ${NALT_CROSS_QEMU} -L /usr/${NALT_CROSS_TRIPLE}
    -E LD_LIBRARY_PATH=/usr/${NALT_CROSS_TRIPLE}/lib)
