// The script assembler's source text.
#include <string>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "tools/ScriptAssembler.h"

VX_FUZZ_TARGET(script_assembler) {
  const std::string source(reinterpret_cast<const char*>(data), fuzz::CappedSize(size));
  tools::AssembledScripts scripts;
  std::string error;
  tools::AssembleScripts(source, &scripts, &error);
}
