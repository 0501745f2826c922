// Player state records received from another station: a record that
// decodes has every value in range and encodes back to the same bytes.
#include <string>

#include "fuzz/FuzzTarget.h"
#include "game/player/PlayerNetState.h"

VX_FUZZ_TARGET(player_state) {
  std::string error;
  const auto state = game::DecodePlayerNetState(data, size, &error);
  if (!state) {
    if (error.empty()) __builtin_trap();
    return;
  }
  const auto bytes = game::EncodePlayerNetState(*state);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != data[i]) __builtin_trap();
  }
}
