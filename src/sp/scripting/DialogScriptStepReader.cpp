#include "sp/scripting/DialogScriptStepReader.h"

#include <cmath>

#include "foundation/SymbolTable.h"
#include "sp/app/DialogScript.h"

namespace sp {

namespace {

bool ReadSoundStep(DialogScript& script, vrk::ResourceInput& input, const char** why) {
  if (input.GetLimitRemaining() < 2) {
    *why = "a sound step is cut short";
    return false;
  }
  const uint16_t index = input.ReadU16();
  const vrk::SymbolTable* symbols = input.GetSymbolTable();
  if (symbols == nullptr || index >= symbols->GetCount()) {
    *why = "a sound name lies outside the chunk's symbol list";
    return false;
  }
  auto* step = new (kDialogCategory) DialogSoundStep(symbols->GetAt(index));
  if (step == nullptr) {
    *why = "out of memory";
    return false;
  }
  script.AddStep(step);
  return true;
}

bool ReadPauseStep(DialogScript& script, vrk::ResourceInput& input, const char** why) {
  input.Align(4);
  if (input.GetLimitRemaining() < 4) {
    *why = "a pause step is cut short";
    return false;
  }
  const float seconds = input.ReadFloat();
  if (!std::isfinite(seconds) || seconds < 0.0f) {
    *why = "a pause is not a number of seconds";
    return false;
  }
  auto* step = new (kDialogCategory) DialogPauseStep(seconds);
  if (step == nullptr) {
    *why = "out of memory";
    return false;
  }
  script.AddStep(step);
  return true;
}

}  // namespace

bool DialogScriptStepReader(DialogScript& script, vrk::ResourceInput& input, const char** why) {
  if (input.GetLimitRemaining() < 2) {
    *why = "the flags are cut short";
    return false;
  }
  script.flagA = input.ReadU8();
  script.flagB = input.ReadU8();
  input.Align(4);
  if (input.GetLimitRemaining() < 4) {
    *why = "the step count is cut short";
    return false;
  }
  const int32_t count = input.ReadI32();
  // Every step takes at least its kind and a 2-byte argument.
  if (count < 0 || count > kMaxDialogSteps || input.GetLimitRemaining() < static_cast<uint32_t>(count) * 6u) {
    *why = "the step count is out of range";
    return false;
  }
  if (!script.steps.Reserve(count)) {
    *why = "out of memory";
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    input.Align(4);
    if (input.GetLimitRemaining() < 4) {
      *why = "a step is cut short";
      return false;
    }
    const int32_t kind = input.ReadI32();
    bool ok = false;
    if (kind == DialogSoundStep::kKind) {
      ok = ReadSoundStep(script, input, why);
    } else if (kind == DialogPauseStep::kKind) {
      ok = ReadPauseStep(script, input, why);
    } else if (kind >= 0 && kind < DialogSoundStep::kKind) {
      *why = "it uses a step kind (speakers, looks, animations, lines or prompts) that is not played yet";
    } else {
      *why = "a step has an unknown kind";
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace sp
