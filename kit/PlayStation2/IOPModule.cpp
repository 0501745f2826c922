#include "kit/PlayStation2/IOPModule.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "console/sif/FileIo.h"
#include "console/sif/Sif.h"

namespace IOPModule {
namespace {

std::string& Directory() {
  static std::string* d = new std::string("cdrom0:\\MODULES\\");
  return *d;
}

struct NameMap {
  const char* shortName;
  const char* moduleName;
};
constexpr NameMap kNames[] = {{"usbd", "USB_driver"}, {"lgaud", "lgAud"}};

}  // namespace

void SetDirectory(const char* directory) { Directory() = directory ? directory : ""; }
const char* GetDirectory() { return Directory().c_str(); }

const char* ModuleNameOf(const char* name) {
  for (const NameMap& m : kNames)
    if (std::strcmp(name, m.shortName) == 0) return m.moduleName;
  return name;
}

std::string PathOf(const char* name) { return Directory() + (name ? name : "") + ".irx"; }

bool IsPresent(const char* name) {
  if (!name) return false;
  const int fd = sceOpen(PathOf(name).c_str(), SCE_RDONLY);
  if (fd < 0) return false;
  sceClose(fd);
  return true;
}

bool Load(const char* name, int argLength, const char* args) {
  if (!name || argLength < 0 || (argLength > 0 && !args)) return false;
  const std::string path = PathOf(name);
  for (int attempt = 1; attempt <= kLoadTries; ++attempt) {
    const int id = sceSifLoadModule(path.c_str(), argLength, args);
    if (id >= 0) return true;
    // The same code stands for a file that is there but is no module.
    if (id == kSifErrNoModule)
      std::printf(IsPresent(name) ? "Specified file <%s> is no IOP module\n" : "Specified file <%s> not found\n",
                  path.c_str());
    std::printf("IOPModule: loading <%s> failed with %d (try %d of %d)\n", path.c_str(), id, attempt, kLoadTries);
  }
  return false;
}

bool Unload(const char* name) {
  if (!name) return false;
  const char* moduleName = ModuleNameOf(name);
  const int id = sceSifSearchModuleByName(moduleName);
  if (id < 0) return false;
  int result = 0;
  const int stopped = sceSifStopModule(id, 0, nullptr, &result);
  if (stopped < 0) {
    std::printf("IOPModule: stopping %s failed with %d\n", moduleName, stopped);
    return false;
  }
  const int unloaded = sceSifUnloadModule(id);
  if (unloaded < 0) {
    std::printf("IOPModule: unloading %s failed with %d\n", moduleName, unloaded);
    return false;
  }
  // One line per unload: the order modules leave the IOP in shows here.
  std::printf("IOPModule: unloaded %s\n", name);
  return true;
}

}  // namespace IOPModule
