// IOP file calls over the host's files.
#include "console/iop/Ioman.h"

#include "console/core/internal/Interrupts.h"
#include "console/iop/internal/PowerOn.h"
#include "console/iop/internal/HostFiles.h"

namespace iop {
namespace {

console::HostFileTable& Files() {
  static console::HostFileTable table;  // static storage: no heap on any thread
  return table;
}

}  // namespace

int open(const char* name, int flags, int /*mode*/) {
  console::DeliveryPoint();
  return Files().Open(name, flags);
}

int close(int fd) {
  console::DeliveryPoint();
  return Files().Close(fd);
}

int read(int fd, void* buffer, int count) {
  console::DeliveryPoint();
  return Files().Read(fd, buffer, count);
}

int write(int fd, const void* buffer, int count) {
  console::DeliveryPoint();
  return Files().Write(fd, buffer, count);
}

int lseek(int fd, int offset, int whence) {
  console::DeliveryPoint();
  return Files().Lseek(fd, offset, whence);
}

int mkdir(const char* name, int /*mode*/) {
  console::DeliveryPoint();
  return Files().Mkdir(name);
}

void PowerOnFiles() { Files().CloseAll(); }

}  // namespace iop
