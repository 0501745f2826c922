// Registration of the engine's native types: start-up calls
// RegisterEngineNativeTypes once, after the script VM exists and before any
// script group is linked.
#pragma once

namespace vrk {

// Creates the engine's native types of the package "native" and adds them to
// the VM, in the fixed order of the engine's type table. Nothing without a VM.
void RegisterEngineNativeTypes();

}  // namespace vrk
