#include "game/cinematics/GameCinematicHost.h"

#include "cinematics/Cinematic.h"
#include "cinematics/CinematicPlayer.h"
#include "foundation/DebugOutput.h"
#include "game/core/GameOptions.h"
#include "game/objects/GameMessages.h"
#include "game/support/ImpactEffectManager.h"
#include "ui/HUDManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace {

// The world hears each step of a cinematic (objects step out of play and
// back in).
enum CinematicPhase : int32_t { kAnnounced = 0, kBegun = 1, kEnded = 2 };
constexpr int32_t kStatusOpen = 3;

void BroadcastPhase(int32_t phase) {
  game::WorldPresence presence;
  presence.presence = phase;
  vrk::BroadcastMessage(vrk::CreatureMessage(game::WorldPresence::kId, game::WorldPresence::kMode, &presence),
                        nullptr);
}

void SendControl(vrk::Creature* creature, int32_t first, int32_t second, bool reset) {
  game::DoorSides sides;
  sides.first = first;
  sides.second = second;
  sides.reset = reset ? 1 : 0;
  game::SendGameMessage(creature, sides);
}

}  // namespace

GameCinematicHost::GameCinematicHost(CinematicMission* mission) : mission_(mission) {}

GameCinematicHost::~GameCinematicHost() {
  PopScreen();
  endCallbacks_.Clear();
  controlled_.Clear();
}

GameCinematicHost* GameCinematicHost::Get() {
  return dynamic_cast<GameCinematicHost*>(vrk::CinematicPlayer::GetEventHandler());
}

CinematicScreen* GameCinematicHost::TopScreen() const {
  const HUDManager* hud = HUDManager::Get();
  UIElement* top = hud != nullptr ? hud->GetTopScreen() : nullptr;
  if (top == nullptr || *top->GetTypeSymbol() != CinematicScreen::TypeName()) return nullptr;
  return static_cast<CinematicScreen*>(top);
}

void GameCinematicHost::PopScreen() {
  if (TopScreen() != nullptr) HUDManager::Get()->PopScreen();
}

void GameCinematicHost::PushScreen(uint8_t style) {
  HUDManager* hud = HUDManager::Get();
  if (hud == nullptr) return;
  PopScreen();
  if (hud->PushScreen(CinematicScreen::TypeName()) != 0) {
    if (CinematicScreen* screen = TopScreen()) screen->SetStyle(style);
  }
}

void GameCinematicHost::ShowCinematicScreen(bool show, uint8_t style) {
  if (show) {
    PushScreen(style);
    return;
  }
  PopScreen();
}

void GameCinematicHost::OnRequested(vrk::Cinematic*) { BroadcastPhase(kAnnounced); }

// A cinematic that plays without the host's presentation leaves the HUD as
// it is.
void GameCinematicHost::OnBegin(vrk::Cinematic* cinematic) {
  if (cinematic != nullptr && !cinematic->presentation) PushScreen(cinematic->presentationStyle);
  controlled_.Clear();
  BroadcastPhase(kBegun);
}

void GameCinematicHost::OnEnd(vrk::Cinematic* cinematic) {
  if (cinematic != nullptr && !cinematic->presentation) PopScreen();
  BroadcastPhase(kEnded);
  // A callback may remove itself or others: run a copy of the list.
  const vrk::Array<EndCallback> callbacks(endCallbacks_);
  for (EndCallback callback : callbacks) callback();
  RestoreControlled();
}

void GameCinematicHost::RestoreControlled() {
  for (const Controlled& entry : controlled_) {
    if (auto* creature = entry.creature.Get<vrk::Creature>())
      SendControl(creature, entry.first, entry.second, entry.status == kStatusOpen);
  }
  controlled_.Clear();
}

void GameCinematicHost::ControlCreature(const vrk::Symbol& name, bool flag) {
  vrk::Creature* creature = vrk::FindCreatureByName(name, nullptr);
  if (creature == nullptr) return;
  bool known = false;
  for (const Controlled& entry : controlled_) known = known || entry.creature.Get<vrk::Creature>() == creature;
  if (!known) {
    game::ControlStateQuery query;
    game::SendGameMessage(creature, query);
    Controlled entry;
    entry.creature = creature->GetWeakRef();
    entry.status = query.status;
    entry.first = query.first;
    entry.second = query.second;
    controlled_.Add(entry);
  }
  SendControl(creature, 0, 0, flag);
}

void GameCinematicHost::AddEndCallback(EndCallback callback) { endCallbacks_.Add(callback); }

void GameCinematicHost::RemoveEndCallback(EndCallback callback) {
  for (int i = endCallbacks_.GetCount() - 1; i >= 0; --i) {
    if (endCallbacks_[i] == callback) endCallbacks_.Erase(endCallbacks_.begin() + i);
  }
}

void GameCinematicHost::RemoveEndCallbackEntry(EndCallback callback) {
  for (EndCallback& each : endCallbacks_) {
    if (each != callback) continue;
    endCallbacks_.Erase(&each);
    return;
  }
}

void GameCinematicHost::MissionFailed() {
  if (mission_ != nullptr) {
    mission_->MissionFailed();
    return;
  }
  vrk::ReportError("cinematic: mission failed, but this program has no mission to fail\n");
}

void GameCinematicHost::SwitchLevels(const vrk::Symbol& level, const vrk::CinematicCommandArgs&) {
  if (mission_ != nullptr) {
    mission_->SwitchLevels(level);
    return;
  }
  vrk::ReportError("cinematic: switch to level \"%s\", but this program has no mission to switch\n", level.GetText());
}

void GameCinematicHost::FadeScreen(const vrk::Vector4& colour, float seconds) {
  if (HUDManager* hud = HUDManager::Get()) hud->FadeScreenTo(colour, seconds);
}

void GameCinematicHost::FadeScreenFrom(const vrk::Vector4& colour, float seconds) {
  if (HUDManager* hud = HUDManager::Get()) hud->FadeScreenFrom(colour, seconds);
}

// The world fade is the HUD fader's: fading back over a time, stopped at
// once without one (the player's stop), any other mode fading out to the
// colour. The HUD's fader covers the whole picture, so the creature the
// fade names is not set apart.
void GameCinematicHost::FadeWorld(int32_t mode, const vrk::Vector4& colour, vrk::Creature*, float seconds) {
  HUDManager* hud = HUDManager::Get();
  if (hud == nullptr) return;
  if (mode == kFadeBack) {
    hud->FadeScreenTo(colour, seconds > 0.0f ? seconds : 0.0f);
    return;
  }
  hud->FadeScreenFrom(colour, seconds);
}

void GameCinematicHost::Flash(const vrk::Vector3& position, const vrk::Vector4& colour, bool attached,
                              vrk::Creature* creature, float radius, float seconds) {
  ImpactEffectManager* effects = ImpactEffectManager::Get();
  if (effects == nullptr) return;
  if (attached) {
    effects->AttachLight(creature, vrk::Vector3(0.0f, 0.0f, 0.0f), colour, radius, seconds);
    return;
  }
  effects->AddFlashLight(position, colour, radius, seconds);
}

// The game has no door objects yet: a change is reported, so a cinematic
// that needs one shows it in the log.
void GameCinematicHost::ChangeDoor(const vrk::Symbol& door, bool state, const vrk::CinematicCommand&) {
  vrk::ReportError("cinematic: door \"%s\" not %s: the game has no door objects\n", door.GetText(),
                   state ? "opened" : "closed");
}

// Texts are placed on the HUD plane from the command's screen fractions:
// x from the left, y from the top.
CinematicScreen::Text GameCinematicHost::ScreenText(const vrk::CinematicText& text) {
  CinematicScreen::Text shown;
  shown.id = text.id;
  shown.text = text.text;
  shown.x = text.x * kHudWidth - kHudWidth / 2.0f;
  shown.y = kHudHeight / 2.0f - text.y * kHudHeight;
  shown.scaleX = text.scaleX;
  shown.scaleY = text.scaleY;
  shown.colour = text.colour;
  shown.font = vrk::RefPtr<vrk::PixmapFont>(dynamic_cast<vrk::PixmapFont*>(text.font));
  if (text.fadeInSeconds > 0.0f) {
    shown.fadeFrom = text.fadeInStart;
    shown.fadeTo = text.fadeInEnd;
    shown.fadeSeconds = text.fadeInSeconds;
  }
  return shown;
}

void GameCinematicHost::ShowText(const vrk::CinematicText& text) {
  if (CinematicScreen* screen = TopScreen()) screen->Show(ScreenText(text));
}

void GameCinematicHost::ShowTimedText(const vrk::CinematicText& text, float seconds, float value) {
  CinematicScreen* screen = TopScreen();
  if (screen == nullptr || !(seconds > 0.0f)) return;
  CinematicScreen::Text shown = ScreenText(text);
  shown.lifeSeconds = seconds;
  shown.fadeFrom = shown.fadeSeconds > 0.0f ? shown.fadeFrom : shown.fadeTo;
  shown.fadeTo = value;
  shown.fadeSeconds = seconds;
  screen->Show(shown);
}

void GameCinematicHost::ShowMessage(const CinematicMessage& message) {
  CinematicScreen* screen = TopScreen();
  if (screen == nullptr || (message.hint && !GameOptions::AreHintsEnabled())) return;
  screen->ShowMessage(message);
}

void GameCinematicHost::DeleteText(const vrk::Symbol& id, const vrk::CinematicCommandArgs&) {
  if (CinematicScreen* screen = TopScreen()) screen->Delete(id);
}

void GameCinematicHost::FadeText(const vrk::Symbol& id, const vrk::CinematicCommandArgs&, float seconds,
                                 float value) {
  if (CinematicScreen* screen = TopScreen()) screen->Fade(id, seconds, value);
}

bool GameCinematicHost::GetLookSetting() { return GameOptions::IsLookInverted(); }
