#include "game/cinematics/GameCinematicHost.h"

#include "cinematics/Cinematic.h"
#include "foundation/DebugOutput.h"
#include "ui/HUDManager.h"
#include "ui/UIDataStore.h"

GameCinematicHost::GameCinematicHost(CinematicMission* mission) : mission_(mission) {}

GameCinematicHost::~GameCinematicHost() { PopScreen(); }

CinematicScreen* GameCinematicHost::TopScreen() const {
  const HUDManager* hud = HUDManager::Get();
  UIElement* top = hud != nullptr ? hud->GetTopScreen() : nullptr;
  if (top == nullptr || *top->GetTypeSymbol() != CinematicScreen::TypeName()) return nullptr;
  return static_cast<CinematicScreen*>(top);
}

void GameCinematicHost::PopScreen() {
  if (TopScreen() != nullptr) HUDManager::Get()->PopScreen();
}

// The game shows nothing before the cinematic begins.
void GameCinematicHost::OnRequested(vrk::Cinematic*) {}

// A cinematic that plays without the host's presentation leaves the HUD as
// it is.
void GameCinematicHost::OnBegin(vrk::Cinematic* cinematic) {
  if (cinematic == nullptr || cinematic->presentation) return;
  HUDManager* hud = HUDManager::Get();
  if (hud == nullptr) return;
  PopScreen();
  if (hud->PushScreen(CinematicScreen::TypeName()) == 0) return;
  if (CinematicScreen* screen = TopScreen()) screen->SetStyle(cinematic->presentationStyle);
}

void GameCinematicHost::OnEnd(vrk::Cinematic* cinematic) {
  if (cinematic == nullptr || cinematic->presentation) return;
  PopScreen();
}

void GameCinematicHost::MissionFailed() {
  if (mission_ != nullptr) {
    mission_->MissionFailed();
    return;
  }
  vrk::ReportError("cinematic: mission failed, but this program has no mission to fail");
}

void GameCinematicHost::SwitchLevels(const vrk::Symbol& level, const vrk::CinematicCommandArgs&) {
  if (mission_ != nullptr) {
    mission_->SwitchLevels(level);
    return;
  }
  vrk::ReportError("cinematic: switch to level \"%s\", but this program has no mission to switch", level.GetText());
}

void GameCinematicHost::FadeScreen(const vrk::Vector4& colour, float seconds) {
  if (HUDManager* hud = HUDManager::Get()) hud->FadeScreenTo(colour, seconds);
}

void GameCinematicHost::FadeScreenFrom(const vrk::Vector4& colour, float seconds) {
  if (HUDManager* hud = HUDManager::Get()) hud->FadeScreenFrom(colour, seconds);
}

// The game has no world fade, light flash or door objects yet: these are
// reported, so a cinematic that needs them shows it in the log.
void GameCinematicHost::FadeWorld(int32_t mode, const vrk::Vector4&, vrk::Creature*, float seconds) {
  vrk::ReportError("cinematic: world fade (mode %d, %g s) not shown: the game has no world fade", mode,
                   static_cast<double>(seconds));
}

void GameCinematicHost::Flash(const vrk::Vector3& position, const vrk::Vector4&, bool, vrk::Creature*, float,
                              float seconds) {
  vrk::ReportError("cinematic: flash at (%g, %g, %g) for %g s not shown: the game has no flash lights",
                   static_cast<double>(position.x), static_cast<double>(position.y),
                   static_cast<double>(position.z), static_cast<double>(seconds));
}

void GameCinematicHost::ChangeDoor(const vrk::Symbol& door, bool state, const vrk::CinematicCommand&) {
  vrk::ReportError("cinematic: door \"%s\" not %s: the game has no door objects", door.GetText(),
                   state ? "opened" : "closed");
}

// Texts are placed on the HUD plane from the command's screen fractions:
// x from the left, y from the top.
void GameCinematicHost::ShowText(const vrk::CinematicText& text) {
  CinematicScreen* screen = TopScreen();
  if (screen == nullptr) return;
  CinematicScreen::Text shown;
  shown.id = text.id;
  shown.text = text.text;
  shown.x = text.x * kHudWidth - kHudWidth / 2.0f;
  shown.y = kHudHeight / 2.0f - text.y * kHudHeight;
  shown.scaleX = text.scaleX;
  shown.scaleY = text.scaleY;
  shown.colour = text.colour;
  if (text.fadeInSeconds > 0.0f) {
    shown.fadeFrom = text.fadeInStart;
    shown.fadeTo = text.fadeInEnd;
    shown.fadeSeconds = text.fadeInSeconds;
  }
  screen->Show(shown);
}

void GameCinematicHost::DeleteText(const vrk::Symbol& id, const vrk::CinematicCommandArgs&) {
  if (CinematicScreen* screen = TopScreen()) screen->Delete(id);
}

void GameCinematicHost::FadeText(const vrk::Symbol& id, const vrk::CinematicCommandArgs&, float seconds,
                                 float value) {
  if (CinematicScreen* screen = TopScreen()) screen->Fade(id, seconds, value);
}

bool GameCinematicHost::GetLookSetting() {
  const UIDataStore* store = UIDataStore::Get();
  const UIIntValue* value = store != nullptr ? store->GetValue(kLookSettingId) : nullptr;
  return value != nullptr && value->current != 0;
}
