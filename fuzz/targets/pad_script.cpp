// Pad scripts (--pad-script): the input is the script text, parsed, then
// read back for both ports at frames around every change it could hold,
// before and after the input's own lines, printed as the program's text,
// end the waits they can.
#include <algorithm>
#include <cstdint>

#include "console/core/HostAlloc.h"
#include "console/pad/PadScript.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"

VX_FUZZ_TARGET(pad_script) {
  console::pad::PadScript script;
  console::HostString error;
  if (!script.Parse(reinterpret_cast<const char*>(data), fuzz::CappedSize(size), &error)) return;
  const auto readAll = [&] {
    for (int port = -1; port <= console::host::kPadPorts; ++port) {
      for (uint64_t frame : {uint64_t{0}, uint64_t{1}, uint64_t{59}, uint64_t{60}, uint64_t{1} << 40, ~uint64_t{0}})
        script.Read(port, frame);
    }
  };
  readAll();
  const console::HostString text(reinterpret_cast<const char*>(data), fuzz::CappedSize(size));
  uint64_t frame = 0;
  for (size_t at = 0; at < text.size() && script.Waits(); frame += 7) {
    const size_t next = std::min(text.size(), at + 1 + (static_cast<size_t>(frame) % 61));
    script.Printed(console::HostString(text, at, next - at).c_str(), frame);
    at = next;
  }
  readAll();
}
