// The kit's loader of IOP modules: a module is the file "<name>.irx" in the
// kit's IOP module directory (the boot source's module folder; the disc's
// MODULES folder until set). Each failed try is logged with its code and
// the load is tried again, kLoadTries times in all.
#pragma once
#include <string>

namespace IOPModule {

inline constexpr int kLoadTries = 3;

// The module directory, a console path ending in its separator.
void SetDirectory(const char* directory);
const char* GetDirectory();

// True when the module was loaded (or is resident already). argLength
// counts the argument text's bytes with its NUL (0: none).
bool Load(const char* name, int argLength, const char* args);
// Stops and unloads the module of that short name ("usbd" is the module
// "USB_driver", "lgaud" is "lgAud"); false when it was not loaded or
// would not stop. A successful unload prints "IOPModule: unloaded <name>".
bool Unload(const char* name);

// The IOP module name of a short name.
const char* ModuleNameOf(const char* name);

// Where Load looks for a module's file, and whether the file is there.
std::string PathOf(const char* name);
bool IsPresent(const char* name);

}  // namespace IOPModule
