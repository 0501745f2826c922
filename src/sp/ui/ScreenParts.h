// What the single-player screens share: the UI package named by a record's
// text slot, and a widget made by HUD type from a record and loaded.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "ui/UIRecord.h"

class UIElement;
class UIPackage;

namespace sp {

// The package whose name the slot at `at` points at (loaded now when it is
// not); null, reported under owner's name, for an empty or bad name or a
// package that is not there.
UIPackage* ScreenPackage(const UIRecord& record, uint32_t at, const char* owner);
// The widget of that type made from record and loaded with package; null,
// reported under owner's name, when it cannot be made or loaded.
UIElement* MakeWidget(const char* type, const UIRecord& record, UIPackage* package, const char* owner);
// Four floats, or the fallback when they lie outside the record.
vrk::Vector4 RecordColour(const UIRecord& record, uint32_t at, const vrk::Vector4& fallback);
float RecordFloat(const UIRecord& record, uint32_t at);
// The C string at the slot; "" for null or bad.
const char* RecordText(const UIRecord& record, uint32_t at);

}  // namespace sp
