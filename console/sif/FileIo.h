// The EE's synchronous file calls, at global scope under the console's names,
// on the same devices and path rules as the IOP's file calls
// (console/iop/DevicePath.h): "cdrom0:", "host0:", "host:". Each is a SIF
// call to the console's file service on the IOP, which makes the IOP's file
// call (console/iop/Ioman.h): EE and IOP share one table of descriptors and
// its limit (iop::kIoMaxFiles). The first call binds the service, so
// sceSifInitRpc must come first. Buffers may lie anywhere: data goes through
// a buffer of the EE side's own in EE memory, in pieces.
//
// Results: a descriptor, byte count or position (>= 0), or a negative error
// code (the host's errno, negated); -5 (an I/O error) when the SIF refuses
// the call (its RPC layer not initialised, or shut down before an IOP
// reboot, or the caller is no EE thread), -12 when no EE memory is left for
// the buffer.
#pragma once

inline constexpr int SCE_RDONLY = 0x0001;
inline constexpr int SCE_WRONLY = 0x0002;
inline constexpr int SCE_RDWR = 0x0003;
inline constexpr int SCE_NOWAIT = 0x0010;  // accepted, files complete within the call
inline constexpr int SCE_APPEND = 0x0100;
inline constexpr int SCE_CREAT = 0x0200;
inline constexpr int SCE_TRUNC = 0x0400;
inline constexpr int SCE_EXCL = 0x0800;
inline constexpr int SCE_SEEK_SET = 0;
inline constexpr int SCE_SEEK_CUR = 1;
inline constexpr int SCE_SEEK_END = 2;

int sceOpen(const char* name, int flags, ...);
int sceClose(int fd);
int sceRead(int fd, void* buffer, int count);
int sceWrite(int fd, const void* buffer, int count);
int sceLseek(int fd, int offset, int whence);
// A folder on the host devices (its parent must exist): 0, -17 when the name
// exists.
int sceMkdir(const char* name, int mode);

// Device control. "dev9x:" (the expansion device) accepts command 0x4402
// (switch it off), which has nothing to do here and succeeds; anything else
// gives -19 (no such device) or -22.
inline constexpr int kDevctlDev9Shutdown = 0x4402;
int sceDevctl(const char* device, int command, void* arg, unsigned int argLength, void* buffer,
              unsigned int bufferLength);
