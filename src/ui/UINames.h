// The UI's name table: the HUD and UI type names, screen names, package
// and string-table names, text keys and control names, interned once at
// start-up (InitUINames, before the HUD types are registered) and held for
// the program's life, so that code compares symbols, never strings.
#pragma once
#include <cstdint>

#include "foundation/Symbol.h"

namespace ui_names {

inline constexpr int32_t kCount = 242;

// Interns the table (once; later calls do nothing).
void Init();
bool IsInitialised();
// Entry i of the table in its order (the empty symbol outside it, or
// before Init).
const vrk::Symbol& Get(int32_t i);
// The entry of that text, or the empty symbol when the table lacks it.
const vrk::Symbol& Find(const char* text);

// The names the UI module itself passes.
const vrk::Symbol& cinematicscreen();
const vrk::Symbol& uiblankscreen();
const vrk::Symbol& uimenu();

}  // namespace ui_names
