// EE file calls over the host's files: a table of their own, the same devices
// and path rules as the IOP's.
#include "console/ee/FileIo.h"

#include <cerrno>
#include <cstring>

#include "console/core/internal/Interrupts.h"
#include "console/ee/internal/Dispatch.h"
#include "console/iop/internal/HostFiles.h"

namespace {

console::HostFileTable& Files() {
  static console::HostFileTable table;  // static storage: no heap on any thread
  return table;
}

}  // namespace

void console::ee::CloseAllFiles() { Files().CloseAll(); }

int sceOpen(const char* name, int flags, ...) {
  console::DeliveryPoint();
  return Files().Open(name, flags);
}

int sceClose(int fd) {
  console::DeliveryPoint();
  return Files().Close(fd);
}

int sceRead(int fd, void* buffer, int count) {
  console::DeliveryPoint();
  return Files().Read(fd, buffer, count);
}

int sceWrite(int fd, const void* buffer, int count) {
  console::DeliveryPoint();
  return Files().Write(fd, buffer, count);
}

int sceLseek(int fd, int offset, int whence) {
  console::DeliveryPoint();
  return Files().Lseek(fd, offset, whence);
}

int sceDevctl(const char* device, int command, void* /*arg*/, unsigned int /*argLength*/, void* /*buffer*/,
              unsigned int /*bufferLength*/) {
  console::DeliveryPoint();
  if (!device || std::strcmp(device, "dev9x:") != 0) return -ENODEV;
  // The expansion device has no power of its own to switch off here.
  return command == kDevctlDev9Shutdown ? 0 : -EINVAL;
}
