// The network module's SIF command packets from the EE: the input is a run
// of 32-byte packets (the last one padded with zeros), each sent to the
// module's command index as the EE's link sends them. A send-back aimed at
// EE main memory is pointed at a buffer of this target's own (capped to
// it), since any other EE memory is the process's; one aimed anywhere else
// goes as it is, and the module must refuse it.
#include <algorithm>
#include <cstring>

#include "console/core/Address.h"
#include "console/core/Memory.h"
#include "console/sif/SifCmd.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/TarnUp.h"
#include "iop/Tarn/TarnCommon.h"
#include "kit/PlayStation2/TarnLink.h"
#include "support/EeRunner.h"

VX_FUZZ_TARGET(tarn_commands) {
  fuzz::TarnFolders();
  console::test::RunOnEe([&] {
    if (!fuzz::TarnUp()) __builtin_trap();
    auto* packet = static_cast<uint8_t*>(console::EeArenaAlloc(tarn::kPacketBytes, 64));
    auto* landing = static_cast<uint8_t*>(console::EeArenaAlloc(tarn::kEntryBytes, 64));
    for (size_t at = 0; at < size; at += tarn::kPacketBytes) {
      std::memset(packet, 0, tarn::kPacketBytes);
      std::memcpy(packet, data + at, std::min<size_t>(tarn::kPacketBytes, size - at));
      tarn::CommandPacket p = tarn::CommandPacket::Decode(packet);
      if (p.subType == tarn::kSubSendBack && console::InEeMainRange(p.arg2, 1)) {
        p.arg2 = console::ToAddr(landing);
        p.arg3 = std::min<uint32_t>(p.arg3, tarn::kEntryBytes);
        p.Encode(packet);
      }
      sceSifSendCmd(Kit::TarnLink::kCommandIndex, packet, tarn::kPacketBytes, nullptr, nullptr, 0);
    }
    console::EeArenaFree(landing);
    console::EeArenaFree(packet);
  });
}
