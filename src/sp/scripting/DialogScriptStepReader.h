// The body of a "dlgscrpt" chunk, read into a dialog script:
//   u8 flag A, u8 flag B, i32 step count (aligned to 4), then per step an
//   i32 kind (aligned to 4) and its argument:
//     8  u16 sound name (index into the chunk's symbol list; the
//        empty name plays none)
//     9  f32 pause in seconds
// Kinds 0 to 7 (speakers, looks, animations, lines and prompts) are not
// played yet: a script using them, or an unknown kind, is refused.
#pragma once
#include <cstdint>

#include "foundation/ResourceInput.h"

namespace sp {

class DialogScript;

// Most steps one script may hold.
inline constexpr int32_t kMaxDialogSteps = 1024;

// Fills script from the input; false with the reason when the body is
// damaged or uses a kind not played here (the caller drops the script).
bool DialogScriptStepReader(DialogScript& script, vrk::ResourceInput& input, const char** why);

}  // namespace sp
