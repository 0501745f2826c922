// Handing control back to the loader program that started the game: the
// loader's path and command line are filed as PS2System's pending program
// exec, the application quits, and the engine main runs the loader after
// shutdown.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/String.h"

// The options that only concern the game itself; the loader does not get
// them back.
inline constexpr int kLoaderExcludedOptionCount = 10;
extern const char* const kLoaderExcludedOptions[kLoaderExcludedOptionCount];

// Files [loader path, "-fromgame=1", the forwarded words] as the pending
// exec. Nothing (with a report) without a PS2System.
void RelaunchLoaderProgram();

// Whether the program booted from the disc.
bool IsRunningFromDisc();
// The edition's loader file on the disc: "slus_469.52" while the integer
// option "closedbeta" is set, "slus_482.60" otherwise.
const char* GetLoaderProductCode();
// The loader's full path: on a disc boot the disc path of name; on a host
// boot "host0:" + the folder of the program path + name.
vrk::String MakeLoaderPath(const char* name);
// Appends the program's command-line words (after argv[0], in order) whose
// name (the text before the first '=') is none of the count excluded names
// (compared exactly).
void FilterForwardedArgs(vrk::Array<vrk::String>& out, int count, const char* const* excluded);
