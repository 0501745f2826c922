#include "tools/DialogScriptWriter.h"

#include <cmath>
#include <cstdlib>

#include "tools/ScriptPackageWriter.h"

namespace tools {

void AppendDialogScriptBody(ResourceWriter& out, const DialogScriptDesc& script, std::vector<std::string>& locals) {
  out.WriteU8(script.flagA);
  out.WriteU8(script.flagB);
  out.WriteI32(static_cast<int32_t>(script.steps.size()));
  for (const DialogStepDesc& step : script.steps) {
    out.WriteI32(step.kind);
    if (step.kind == 8) out.WriteSymbolIndex(LocalIndex(locals, step.sound));
    if (step.kind == 9) out.WriteFloat(step.seconds);
  }
}

ChunkFileResource DialogScriptResource(const DialogScriptDesc& script) {
  ChunkFileResource res;
  res.tag = "dlgscrpt";
  res.name = script.name;
  res.locals.push_back("");
  ResourceWriter body;
  AppendDialogScriptBody(body, script, res.locals);
  res.body = body.Take();
  return res;
}

bool ParseDialogStep(const std::string& text, DialogStepDesc& out, std::string* why) {
  if (text.rfind("sound:", 0) == 0) {
    out = DialogSound(text.substr(6));
    return true;
  }
  if (text.rfind("pause:", 0) == 0) {
    char* end = nullptr;
    const std::string number = text.substr(6);
    const float seconds = std::strtof(number.c_str(), &end);
    if (!number.empty() && *end == 0 && std::isfinite(seconds) && seconds >= 0.0f) {
      out = DialogPause(seconds);
      return true;
    }
  }
  if (why != nullptr) *why = "a dialog step is sound:NAME or pause:SECONDS, not \"" + text + "\"";
  return false;
}

}  // namespace tools
