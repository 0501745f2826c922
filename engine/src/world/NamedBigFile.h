// Named bigfiles: chunk files of interface or game code loaded by name,
// outside any region ("MPCode", "MPHUD", ...). A caller loads one, takes
// what it needs from the resource types, and unloads it again.
#pragma once
#include "foundation/String.h"

namespace vrk {

// Whether bigfiles are compressed: option "c" or "usecompressedbigfiles".
bool UseCompressedBigFiles();
// ".cg2" for compressed bigfiles, ".bg2" otherwise.
String GetBigFileExtension();

// Loads the resource base path + name + GetBigFileExtension() through the
// stream manager and waits until the whole file has been read; what it
// produced stays referenced until UnloadNamedBigFile. A file that cannot be
// opened is reported ("Cannot Load <path>"), a damaged one by its loader.
void LoadNamedBigFile(const String& name);
// Releases what the last LoadNamedBigFile kept.
void UnloadNamedBigFile();
// Set by LoadNamedBigFile (also when it failed), cleared by UnloadNamedBigFile.
bool IsNamedBigFileLoaded();
// Frees the named slot and whatever it still holds (shutdown).
void ReleaseNamedBigFileSlot();

}  // namespace vrk
