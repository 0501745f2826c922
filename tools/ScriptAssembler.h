// The script assembler: turns a readable text into "bpackage" and "bscripts"
// chunk resources, so that tests and sample data can carry compiled scripts
// without a compiler. Each `package` block of the text yields its package
// resource and, when it defines classes, the group resource with the
// classes' records, code and link data. One statement per line, '#'
// starting a comment:
//
//   package NAME [stamp N] [version N]
//   import OTHER
//   listclass NAME
//   group [key CLASS] [version N]
//   ref CLASS
//   class NAME [extends PARENT] [index N] [native ALIGN SIZE] [flags N] [size N] [reserved N]
//     state NAME
//     enum NAME v0 v1 ...
//     var TYPE NAME [@OFFSET] [= INIT]
//     decl NAME(PARAMS) [-> TYPE] [slot N] [kind N] [flags N]
//     func NAME(PARAMS) [-> TYPE] [slot N] [kind N] [flags N] [stack N] [frame N]
//       local TYPE NAME [@OFFSET] [= INIT]
//       LABEL:
//       MNEMONIC [OPERANDS]
//     end
//     native NAME(PARAMS) [-> TYPE] [slot N] [kind N] [flags N] [frame N]
//     empty
//     entry STATE FUNCREF        entries C
//     dispatch SLOTS             impl SLOT STATE FUNCREF       states SLOT C
//     attach CLASS @OFFSET       (an attach-list entry: that class's native type at OFFSET)
//   end
//
// Types: void bool int float string char, T[N] (array of N of T, so
// int[3][2] is two int[3]), object<CLASS>, object<null>, native<TYPENAME> or
// native<TYPENAME, SIZE, ALIGN> (the value's layout for placing variables;
// 4 and 4 when not given), enum<CLASS.ENUM>, kind7 and kind8 (kind7<T> is
// accepted; the element is not part of the encoding), kind9, kind12 and
// kind<N> (the kind number alone and nothing else, for damaged data).
//
// Initial values (INIT): a number, true/false, a 'c'haracter or "text" for
// the basic kinds; null or new CLASS for objects; for native values the
// constant stored with the class: none, bytes XX XX ... (raw hex bytes),
// floats F F ... (one 32-bit float each, as position, rotation and colour
// constants), symbol NAME (a 16-bit symbol index) or waypoints followed by
// zero or more (x, y, z, "A", "B", valueA, valueB, valueC, "C", "D", valueD,
// "sound", valueE, flag) records (tools/WaypointsWriter.h).
//
// A bare function or declaration NAME in code is looked for in the class,
// then in its ancestors defined in the same text; the class that has it
// joins the object table.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/ChunkFileWriter.h"

namespace tools {

struct AssembledScripts {
  // In source order: for each `package` block, its "bpackage" resource, then
  // (when the block defines classes) its "bscripts" resource (chunk name =
  // package name, tag "bscripts", version 1).
  std::vector<ChunkFileResource> chunks;
};

// False with "line N: message" in *error on any mistake.
bool AssembleScripts(const std::string& source, AssembledScripts* out, std::string* error);

// Assembles and writes one whole chunk file (all chunks in order); an empty
// vector and *error on failure.
std::vector<uint8_t> AssembleScriptFile(const std::string& source, std::string* error);

}  // namespace tools
