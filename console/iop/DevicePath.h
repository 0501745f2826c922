// How a console path becomes a host file, shared by the IOP's file calls,
// the EE's file calls, the module loader and program exec.
//
// "cdrom0:" names the disc folder, "host0:" and "host:" the host folder. The
// disc's version suffix ";1" is dropped, '\' becomes '/', and each name is
// matched exactly first, then case-insensitively against the folder's entries.
// A path never leaves its folder: ".." is refused, and so is a symbolic link
// whose target lies outside the folder.
#pragma once
#include <string_view>

#include "console/core/HostAlloc.h"

namespace console {

enum class Device { None, Cdrom, Host };

struct ResolvedPath {
  int error = 0;         // 0, or a negative errno: -2 missing, -13 refused, -19 unknown device
  Device device = Device::None;
  HostString hostPath;   // the host file (for a missing last name, where it would be created)
  bool exists = false;   // the host file exists
};

// Resolves a console path. `forCreate` allows the last name to be missing
// (its parent folder must exist).
ResolvedPath ResolveConsolePath(std::string_view consolePath, bool forCreate = false);

// The host folder a device stands for ("" for an unknown device).
HostString DeviceFolder(Device d);

}  // namespace console
