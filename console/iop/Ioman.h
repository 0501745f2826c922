// The IOP's file calls (ioman), in namespace iop: open, close, read, write
// and lseek on the console's devices. "cdrom0:" is the disc folder, "host0:"
// and "host:" the host folder (console::GetSettings()). See
// console/iop/DevicePath.h for how a console path becomes a host file. The
// EE's file calls reach these through the console's file service, so both
// CPUs share the descriptors and their limit.
//
// Results: a descriptor, a byte count or a position (>= 0), or a negative
// error code (the host's errno, negated: -2 no such file, -9 bad descriptor,
// -13 refused, -22 bad argument, -24 too many open files, -5 an I/O error).
#pragma once

namespace iop {

// Open flags and seek origins, as the console numbers them.
inline constexpr int kIoRdOnly = 0x0001;
inline constexpr int kIoWrOnly = 0x0002;
inline constexpr int kIoRdWr = 0x0003;
inline constexpr int kIoNBlock = 0x0010;  // accepted, files never block
inline constexpr int kIoAppend = 0x0100;
inline constexpr int kIoCreat = 0x0200;
inline constexpr int kIoTrunc = 0x0400;
inline constexpr int kIoExcl = 0x0800;
inline constexpr int kIoSeekSet = 0;
inline constexpr int kIoSeekCur = 1;
inline constexpr int kIoSeekEnd = 2;

// At most this many files are open at once, the EE's and the IOP's together.
inline constexpr int kIoMaxFiles = 32;

int open(const char* name, int flags, int mode = 0);
int close(int fd);
int read(int fd, void* buffer, int count);
int write(int fd, const void* buffer, int count);
int lseek(int fd, int offset, int whence);
// A folder on "host0:"/"host:" (its parent must exist): 0, -17 when the name
// exists, -30 on the disc.
int mkdir(const char* name, int mode = 0);

}  // namespace iop
