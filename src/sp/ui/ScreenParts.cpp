#include "sp/ui/ScreenParts.h"

#include "foundation/DebugOutput.h"
#include "foundation/Symbol.h"
#include "ui/HUDManager.h"
#include "ui/UIElement.h"
#include "ui/UIPackage.h"

namespace sp {

UIPackage* ScreenPackage(const UIRecord& record, uint32_t at, const char* owner) {
  const char* name = RecordText(record, at);
  if (*name == '\0') {
    vrk::ReportError("%s: the record names no UI package\n", owner);
    return nullptr;
  }
  UIPackage* package = LoadUIPackage(name, nullptr);
  if (package == nullptr) vrk::ReportError("%s: the UI package \"%s\" is not there\n", owner, name);
  return package;
}

UIElement* MakeWidget(const char* type, const UIRecord& record, UIPackage* package, const char* owner) {
  UIElement* made = HUDManager::CreateHUDType(vrk::Symbol(type), nullptr, nullptr, record);
  if (made == nullptr || !made->Load(package)) {
    vrk::ReportError("%s: its \"%s\" at offset %u cannot be loaded\n", owner, type,
                     static_cast<unsigned>(record.GetOffset()));
    delete made;
    return nullptr;
  }
  return made;
}

vrk::Vector4 RecordColour(const UIRecord& record, uint32_t at, const vrk::Vector4& fallback) {
  vrk::Vector4 colour;
  return record.Colour(at, colour) ? colour : fallback;
}

float RecordFloat(const UIRecord& record, uint32_t at) {
  float value = 0.0f;
  return record.Float(at, value) ? value : 0.0f;
}

const char* RecordText(const UIRecord& record, uint32_t at) {
  const char* text = nullptr;
  return record.String(at, text) && text != nullptr ? text : "";
}

}  // namespace sp
