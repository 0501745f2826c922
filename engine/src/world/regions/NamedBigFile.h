// Named bigfiles: chunk files of interface or game code loaded by name,
// outside any region ("MPCode", "MPHUD", ...). A caller loads one, takes
// what it needs from the resource types, and unloads it again.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"

namespace vrk {

// Whether bigfiles are compressed: option "c" or "usecompressedbigfiles".
bool UseCompressedBigFiles();
// ".cg2" for compressed bigfiles, ".bg2" otherwise.
String GetBigFileExtension();

// A region's bigfile: the region name resolved as a resource path of file
// kind 2, its first ".rgn" replaced by GetBigFileExtension().
String GetRegionBigFilePath(const Symbol& regionName);

// What a region load brings: the region or one of its companions.
enum RegionLoadKind : int32_t {
  kRegionLoadBase = 0,
  kRegionLoadArt = 1,    // "_art"
  kRegionLoadSound = 2,  // "_snd"
  kRegionLoadCinematic = 3,  // "_cin"
};
struct RegionSuffixName {
  String name;
  int32_t kind = kRegionLoadBase;
};
// The name lower-cased, without a trailing "_art", "_cin" or "_snd" when it
// is longer than those 4 characters.
String StripRegionSuffix(const String& name);
// Empties out, then appends {name, base}; then, with base = the name when it
// holds a "/", else name + "/" + name: {base_art, art}, {base_cin,
// cinematic}, {base_snd, sound}.
void GetRegionSuffixName(const String& name, Array<RegionSuffixName>& out);
// Whether text ends with suffix (case-sensitive).
bool StringEndsWith(const char* suffix, const char* text);
// The loose files that may still be opened once a named bigfile is loaded:
// bigfiles and a few kinds of streamed or settings files.
bool IsLooseFileKind(const char* name);
// The open filter installed by LoadNamedBigFile: 1 for IsLooseFileKind,
// else 0 (other loose files are refused).
int32_t RegionFileFilter(const char* name);

// Called about every 33 ms of a blocking bigfile load with the seconds
// since the last call; null when nobody listens.
using RegionProgressFn = void (*)(float seconds);
extern RegionProgressFn RegionProgressCallback;

// Installs RegionFileFilter in the current volume (it stays until
// ReleaseNamedBigFileSlot), then loads the resource base path + name +
// GetBigFileExtension() through the stream manager and waits until the whole file has been read; what it
// produced stays referenced until UnloadNamedBigFile. A file that cannot be
// opened is reported ("Cannot Load <path>"), a damaged one by its loader.
void LoadNamedBigFile(const String& name);
// Releases what the last LoadNamedBigFile kept.
void UnloadNamedBigFile();
// Set by LoadNamedBigFile (also when it failed), cleared by UnloadNamedBigFile.
bool IsNamedBigFileLoaded();
// Frees the named slot and whatever it still holds, and takes the loose-file
// filter out again (shutdown).
void ReleaseNamedBigFileSlot();

}  // namespace vrk
