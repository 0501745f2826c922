#include "ui/UIScreens.h"
#include "ui/HUDTextPopup.h"
#include "ui/UIDialogScreens.h"

#include "ui/CinematicScreen.h"
#include "ui/HUDElements.h"
#include "ui/HUDManager.h"
#include "ui/HUDTargets.h"
#include "ui/HUDWeaponGroups.h"
#include "ui/UIEventRegistry.h"
#include "ui/UIItemList.h"
#include "ui/UIKeyboard.h"
#include "ui/UIMenu.h"
#include "ui/UIModelItem.h"
#include "ui/UINames.h"
#include "ui/UINumberItems.h"
#include "ui/UISelectors.h"
#include "ui/UIShapes.h"
#include "ui/UIStaticText.h"

namespace {

bool s_colours = false;
bool s_messages = false;

}  // namespace

void LoadUIColours() { s_colours = true; }
void ReleaseUIColours() { s_colours = false; }
bool AreUIColoursLoaded() { return s_colours; }

void InGameMessages::Init() { s_messages = true; }
void InGameMessages::Shutdown() { s_messages = false; }
bool InGameMessages::IsReady() { return s_messages; }


void InitUIKeyboard() { UIKeyboard::Init(); }
void ShutdownUIKeyboard() { UIKeyboard::Shutdown(); }

// The HUD's element and screen types, registered here as they are built.
int RegisterHUDTypes() {
  int registered = 0;
  registered += HUDManager::AddHUDType(ui_names::uiblankscreen(), &NewUIBlankScreen) ? 1 : 0;
  registered += HUDManager::AddHUDType(ui_names::cinematicscreen(), &CinematicScreen::Make) ? 1 : 0;
  registered += RegisterShapeTypes();
  registered += RegisterSelectorTypes();
  registered += RegisterStaticTextType();
  registered += RegisterModelItemTypes();
  registered += RegisterItemListType();
  registered += RegisterNumberItemTypes();
  registered += RegisterMenuTypes();
  registered += RegisterHUDElementTypes();
  registered += RegisterHUDTargetTypes();
  registered += RegisterHUDWeaponGroupTypes();
  registered += RegisterTextPopupType();
  registered += RegisterDialogScreenTypes();
  registered += RegisterKeyboardTypes();
  return registered;
}
