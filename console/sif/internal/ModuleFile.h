// The check of an IOP module's file before the dynamic loader maps it: a file
// cut short would be mapped past its end, and the first touch of the missing
// pages would kill the process.
#pragma once
#include "console/core/HostAlloc.h"

namespace console::sif {

// Empty for a sound 64-bit shared object of the host's machine whose program
// headers and segments lie inside the file; else what is wrong with it.
HostString CheckModuleFile(const char* hostPath);

}  // namespace console::sif
