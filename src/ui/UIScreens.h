// The UI's parts that start-up brings up after the HUD and shutdown takes
// down before it: the UI colours, the in-game messages, the
// on-screen keyboard, the HUD's tag table and HUD types.
#pragma once
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

// Loads the UI's colour table; Release drops it.
void LoadUIColours();
void ReleaseUIColours();
bool AreUIColoursLoaded();

namespace InGameMessages {
void Init();
void Shutdown();
bool IsReady();
}  // namespace InGameMessages

// The on-screen keyboard's Init and Shutdown (UIKeyboard::Init and
// ::Shutdown), for start-up and shutdown, which do not see the menus.
void InitUIKeyboard();
void ShutdownUIKeyboard();

// The HUD's table of tagged objects (players and objectives on screen).
class HUDTagTable : public vrk::Singleton<HUDTagTable> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemUI;
};
inline void CreateHUDTagTable() { HUDTagTable::Create(); }
inline void DestroyHUDTagTable() { HUDTagTable::Destroy(); }

// Registers the HUD's element types; returns how many.
int RegisterHUDTypes();
