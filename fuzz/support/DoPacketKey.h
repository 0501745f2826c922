// The RC4 key of the do_packet target's encrypted seeds: the seed tool seals
// packets under it and the target opens them with it.
#pragma once
#include <cstdint>

namespace fuzz {

inline constexpr uint8_t kDoPacketKey[] = {0x6B, 0x69, 0x74, 0x2D, 0x73, 0x65, 0x65, 0x64};

}  // namespace fuzz
