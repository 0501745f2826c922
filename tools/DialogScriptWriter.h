// Writer of dialog scripts ("dlgscrpt"): a body of
//   u8 flag A, u8 flag B, i32 step count (aligned to 4), then per step an
//   i32 kind (aligned to 4) and its argument: kind 8 a u16 sound name (a
//   local; "" for none), kind 9 a f32 pause in seconds.
// Other kinds are written with no argument, for fixtures the game refuses.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/ChunkFileWriter.h"
#include "tools/ResourceWriter.h"

namespace tools {

struct DialogStepDesc {
  int32_t kind = 9;
  std::string sound;     // kind 8
  float seconds = 0.0f;  // kind 9
};

struct DialogScriptDesc {
  std::string name;
  uint8_t flagA = 1;
  uint8_t flagB = 1;
  std::vector<DialogStepDesc> steps;
};

inline DialogStepDesc DialogSound(const std::string& name) { return {8, name, 0.0f}; }
inline DialogStepDesc DialogPause(float seconds) { return {9, "", seconds}; }

// The body alone (names join locals), for fixtures that damage it.
void AppendDialogScriptBody(ResourceWriter& out, const DialogScriptDesc& script, std::vector<std::string>& locals);
ChunkFileResource DialogScriptResource(const DialogScriptDesc& script);

// "sound:NAME" ("sound:" for none) or "pause:SECONDS" into a step; false with
// the reason for any other text.
bool ParseDialogStep(const std::string& text, DialogStepDesc& out, std::string* why);

}  // namespace tools
