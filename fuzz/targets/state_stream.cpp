// Saved creature and region state from a memory card: the first byte n says
// how many of the following bytes are a program of reads (at most 31), the
// rest is the saved state they read. Each program byte picks one read; the
// program runs over the state until the reader fails or 1000 reads are done.
#include <algorithm>

#include "foundation/String.h"
#include "foundation/Vector.h"
#include "fuzz/FuzzTarget.h"
#include "support/EeRunner.h"
#include "world/creatures/StateStream.h"

VX_FUZZ_TARGET(state_stream) {
  if (size == 0) return;
  const size_t programSize = std::min<size_t>(data[0] & 31u, size - 1);
  const uint8_t* program = data + 1;
  const uint8_t* state = program + programSize;
  const uint32_t stateSize = static_cast<uint32_t>(size - 1 - programSize);
  if (programSize == 0) return;
  console::test::RunOnEe([&] {
    // An exact-size copy: a read past the state is a sanitizer report.
    std::vector<uint8_t> bytes(state, state + stateSize);
    vrk::StateReader reader(bytes.empty() ? nullptr : bytes.data(), stateSize);
    vrk::String text;
    vrk::Vector3 v;
    int32_t header = 0;
    for (int i = 0; i < 1000 && !reader.Failed(); ++i) {
      switch (program[i % programSize] % 10) {
        case 0: reader.ReadBool(false); break;
        case 1: reader.ReadByte(0); break;
        case 2: reader.ReadInt(0); break;
        case 3: reader.ReadFloat(0.0f); break;
        case 4: reader.ReadVector3(v, vrk::Vector3::kZero); break;
        case 5: reader.ReadString(text, vrk::String()); break;
        case 6: header = reader.EnterBlock(); break;
        case 7: reader.Skip(static_cast<uint32_t>(header)); break;
        case 8: reader.LeaveBlock(); break;
        default: reader.Align(); break;
      }
      if (reader.GetOffset() > stateSize) __builtin_trap();
    }
  });
}
