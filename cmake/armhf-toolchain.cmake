# Cross toolchain for the probe: 32-bit ARM Linux, hard-float EABI, with Debian's cross compiler and the
# armhf multiarch libraries (zlib, minizip) in /usr/lib/arm-linux-gnueabihf.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

# Libraries only from the cross sysroot and the armhf multiarch folder; programs from the build host.
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_LIBRARY_PATH /usr/lib/arm-linux-gnueabihf)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(QUILLON_PROBE_STATIC ON)
