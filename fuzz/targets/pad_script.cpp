// Pad scripts (--pad-script): the input is the script text, parsed, then
// read back for both ports at frames around every change it could hold.
#include <cstdint>

#include "console/core/HostAlloc.h"
#include "console/pad/PadScript.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"

VX_FUZZ_TARGET(pad_script) {
  console::pad::PadScript script;
  console::HostString error;
  if (!script.Parse(reinterpret_cast<const char*>(data), fuzz::CappedSize(size), &error)) return;
  for (int port = -1; port <= console::host::kPadPorts; ++port) {
    for (uint64_t frame : {uint64_t{0}, uint64_t{1}, uint64_t{59}, uint64_t{60}, uint64_t{1} << 40, ~uint64_t{0}})
      script.Read(port, frame);
  }
}
