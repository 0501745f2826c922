#include "platform/IopModules.h"

#include "console/core/Console.h"
#include "console/sif/Sif.h"
#include "foundation/String.h"
#include "platform/FileSystemPath.h"

void OnIopMemoryChanged(const char*) {}

void LoadIopModule(const char* device, const char* directory, const char* fileName, int32_t argLength,
                   const char* args) {
  const vrk::String path = BuildDevicePath(device, (vrk::String(directory) + fileName).CStr(), true);
  // Every failure alike ends the program with status -1, without a message.
  if (sceSifLoadModule(path.CStr(), argLength, args) < 0) console::StopConsole(-1);
  OnIopMemoryChanged(fileName);
}

void UnloadIopModule(const char* moduleName) {
  const int id = sceSifSearchModuleByName(moduleName);
  if (id < 0) return;
  int result = 0;
  if (sceSifStopModule(id, 0, nullptr, &result) < 0) return;
  if (sceSifUnloadModule(id) < 0) return;
  OnIopMemoryChanged(moduleName);
}
