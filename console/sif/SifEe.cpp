// The EE side of the SIF beside its calls: SIF DMA, the IOP heap, IOP reboot
// and the shut-down of the command layer.
#include <sys/stat.h>


#include "console/core/Memory.h"
#include "console/iop/DevicePath.h"
#include "console/iop/Kernel.h"
#include "console/sif/internal/SifCore.h"

unsigned int sceSifSetDma(sceSifDmaData* transfers, int count) {
  console::DeliveryPoint();
  return console::sif::SetDma(transfers, count, console::Cpu::Ee);
}

int sceSifDmaStat(unsigned int id) {
  console::DeliveryPoint();
  return console::sif::DmaStat(id);
}

int sceSifRebootIop(const char* imagePath) {
  console::DeliveryPoint();
  const char* path = imagePath ? imagePath : "";
  console::ResolvedPath where = console::ResolveConsolePath(path);
  struct stat st;
  if (where.error != 0 || ::stat(where.hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    const char* device = where.device == console::Device::Cdrom ? "the disc folder"
                       : where.device == console::Device::Host ? "the host folder" : nullptr;
    if (!device)
      console::sif::Fatal("cannot reboot the IOP: \"%s\" names no device the console has", path);
    console::sif::Fatal("cannot reboot the IOP: its image \"%s\" is missing from %s \"%s\"", path,
                        device, console::DeviceFolder(where.device).c_str());
  }
  // The rebooted IOP keeps the modules of this process (a process boots
  // once); the EE side of the RPC layer must be initialised again.
  console::sif::SetRpcOpen(false);
  return 1;
}

int sceSifSyncIop() {
  // The IOP comes up within the reboot; what it starts runs now.
  console::RunIopUntilIdle();
  return 1;
}

int sceSifInitIopHeap() {
  console::DeliveryPoint();
  return 0;
}

void* sceSifAllocIopHeap(unsigned int size) {
  if (size == 0 || size > console::kIopSize) return nullptr;
  return iop::AllocSysMemory(iop::kAllocFirst, static_cast<int>(size), nullptr);
}

int sceSifFreeIopHeap(void* iopAddress) { return iop::FreeSysMemory(iopAddress) == iop::kOk ? 0 : -1; }

unsigned int sceSifQueryMaxFreeMemSize() { return static_cast<unsigned int>(iop::QueryMaxFreeMemSize()); }

void sceSifExitCmd() {
  console::DeliveryPoint();
  console::sif::SetRpcOpen(false);
}
