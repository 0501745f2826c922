// Rope definitions as the held gun's tune data lists them: each 44-byte
// record is read, and a definition that is accepted builds a chain of its
// bones (capped) that runs a few frames, one of them of no time.
#include <algorithm>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "game/core/RopeChain.h"

VX_FUZZ_TARGET(rope_definition) {
  for (size_t at = 0; at < size || at == 0; at += game::RopeDefinition::kSize) {
    game::RopeDefinition definition;
    if (!game::ReadRopeDefinition(data + at, static_cast<uint32_t>(size - at), definition)) break;
    const int count = static_cast<int>(std::min<int64_t>(int64_t{definition.lastBone} - definition.firstBone + 1, 32));
    std::vector<vrk::Vector3> points;
    for (int i = 0; i < count; ++i) points.emplace_back(static_cast<float>(i), 0.0f, 0.0f);
    game::RopeChain chain;
    chain.Init(points.data(), count, definition.params);
    for (float dt : {1.0f / 60.0f, 0.0f, 0.25f}) chain.Update(vrk::Vector3(0, 0, 1), vrk::Vector3(40, 0, 0), dt);
  }
}
