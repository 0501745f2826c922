#include "ui/UIScreens.h"

namespace {

bool s_colours = false;
bool s_screens = false;
bool s_messages = false;
bool s_keyboard = false;

}  // namespace

void LoadUIColours() { s_colours = true; }
void ReleaseUIColours() { s_colours = false; }
bool AreUIColoursLoaded() { return s_colours; }

void InGameScreens::Init() { s_screens = true; }
void InGameScreens::Shutdown() { s_screens = false; }
bool InGameScreens::IsReady() { return s_screens; }

void InGameMessages::Init() { s_messages = true; }
void InGameMessages::Shutdown() { s_messages = false; }
bool InGameMessages::IsReady() { return s_messages; }

void UIKeyboard::Init() { s_keyboard = true; }
void UIKeyboard::Shutdown() { s_keyboard = false; }
bool UIKeyboard::IsReady() { return s_keyboard; }

// The HUD's element types are registered here as they are built.
int RegisterHUDTypes() { return 0; }
