// The commands that reach the player, the game's host and the world.
#include <cstring>

#include "cinematics/Cinematic.h"
#include "cinematics/CinematicCommands.h"
#include "cinematics/CinematicHost.h"
#include "foundation/ResourceInput.h"
#include "platform/RumbleManager.h"
#include "platform/StringTable.h"
#include "render/textures/PixmapManager.h"
#include "render/textures/TextMacros.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"

namespace vrk {
namespace {

constexpr uint32_t kMsgScript = 0x30029;
// The rumble channel cinematics use.
constexpr int32_t kRumbleChannel = 2;

bool IsPlay(const CinematicCommandArgs& args) { return args.mode == CinematicCommandArgs::kModePlay; }
// Play mode while a blocking cinematic is current, with a host.
bool HostPlay(const CinematicCommandArgs& args) { return IsPlay(args) && args.active && args.host != nullptr; }

}  // namespace

void CameraSelectCommand::Execute(CinematicTrack&, const CinematicCommandArgs& args) {
  if (args.selectedCamera != nullptr) *args.selectedCamera = name_;
}

void SwitchLevelsCommand::Execute(CinematicTrack&, const CinematicCommandArgs& args) {
  if (args.active && args.host != nullptr) args.host->SwitchLevels(name_, args);
}

void MissionFailedCommand::Execute(CinematicTrack&, const CinematicCommandArgs& args) {
  if (args.active && args.host != nullptr) args.host->MissionFailed();
}

void EndCinematicCommand::Execute(CinematicTrack&, const CinematicCommandArgs& args) {
  if (IsPlay(args) && args.active && GetFlag() && args.endRequest != nullptr) *args.endRequest = 1;
}

bool InteractiveCommand::Read(ResourceInput& input) {
  return cinread::F32(input, lowerY_) && cinread::F32(input, upperY_) && cinread::F32(input, lowerZ_) &&
         cinread::F32(input, upperZ_) && cinread::U8(input, wrap_) && cinread::I32(input, value_);
}

void InteractiveCommand::Execute(CinematicTrack&, const CinematicCommandArgs& args) {
  Cinematic* cinematic = args.cinematic;
  if (!IsPlay(args) || !args.active || cinematic == nullptr) return;
  cinematic->interactive = 1;
  cinematic->lowerLimit = Vector3(0.0f, lowerY_, lowerZ_);
  cinematic->upperLimit = Vector3(0.0f, upperY_, upperZ_);
  cinematic->angularVelocityOffset = Vector3();
  cinematic->angleOffset = Vector3();
  cinematic->wrap = wrap_ != 0;
  cinematic->interactiveValue = value_;
}

void EndInteractiveCommand::Execute(CinematicTrack&, const CinematicCommandArgs& args) {
  Cinematic* cinematic = args.cinematic;
  if (!IsPlay(args) || !args.active || cinematic == nullptr || !cinematic->interactive) return;
  cinematic->interactive = 0;
  cinematic->interactiveEnded = 1;
}

bool FadeCommand::Read(ResourceInput& input) {
  return cinread::Name(input, target_) && cinread::F32(input, seconds_) && cinread::Colour(input, colour_) &&
         cinread::U8(input, secondForm_) && cinread::Name(input, actor_);
}

void FadeCommand::Execute(CinematicTrack&, const CinematicCommandArgs& args) {
  const bool seekOrPlay = args.mode == CinematicCommandArgs::kModeSeek || IsPlay(args);
  if (!seekOrPlay || !args.active || args.host == nullptr) return;
  const char* target = target_.GetText();
  if (std::strcmp(target, "screen") == 0) {
    if (secondForm_) {
      args.host->FadeScreenFrom(colour_, seconds_);
    } else {
      args.host->FadeScreen(colour_, seconds_);
    }
  } else if (std::strcmp(target, "world") == 0) {
    Creature* creature = nullptr;
    if (args.cinematic != nullptr) {
      for (int32_t i = 0; i < args.cinematic->GetTrackCount(); ++i) {
        CinematicTrack* track = args.cinematic->GetTrack(i);
        if (track->GetName() != actor_ || track->AsActorTrack() == nullptr) continue;
        creature = track->AsActorTrack()->GetCreature();
        break;
      }
    }
    args.host->FadeWorld(CinematicHost::kFadeTo, colour_, creature, seconds_);
    if (args.cinematic != nullptr) args.cinematic->worldFaded = 1;
  }
}

namespace {

StringTable* FindTable(const Symbol& name) {
  return name.IsEmpty() ? nullptr : FindStringTable(StringTableType::s_instance, name);
}

RefObject* FindFont(const Symbol& name) {
  return name.IsEmpty() ? nullptr : FindPixmap(name, PixmapManager::Get());
}

}  // namespace

bool TextCommand::Read(ResourceInput& input) {
  return cinread::Name(input, id_) && cinread::Name(input, table_) && cinread::Name(input, font_) &&
         cinread::F32(input, x_) && cinread::F32(input, y_) && cinread::I32(input, c_) && cinread::I32(input, d_) &&
         cinread::I32(input, e_) && cinread::F32(input, f_) && cinread::I32(input, g_) &&
         cinread::F32(input, scaleX_) && cinread::F32(input, scaleY_) && cinread::Colour(input, colour_) &&
         cinread::F32(input, fadeInSeconds_) && cinread::F32(input, fadeInStart_) &&
         cinread::F32(input, fadeInEnd_) && cinread::U8(input, m_);
}

void TextCommand::Prepare(CinematicTrack&, ResourceRefArray& resources) {
  if (StringTable* table = FindTable(table_)) resources.Add(RefPtr<RefObject>(table));
  if (RefObject* font = FindFont(font_)) resources.Add(RefPtr<RefObject>(font));
}

void TextCommand::Execute(CinematicTrack&, const CinematicCommandArgs& args) {
  if (!HostPlay(args)) return;
  StringTable* table = FindTable(table_);
  RefPtr<RefObject> font(FindFont(font_));
  UTF8String found;
  if (table == nullptr || !font || !table->Lookup(id_, found)) return;
  CinematicText text;
  text.id = id_;
  text.text = ExpandTextEscapes(found.Bytes());
  text.font = font.Get();
  text.scaleX = scaleX_;
  text.scaleY = scaleY_;
  text.x = x_;
  text.y = y_;
  text.c = c_;
  text.d = d_;
  text.e = e_;
  text.colour = colour_;
  text.f = f_;
  text.g = g_;
  text.fadeInSeconds = fadeInSeconds_;
  text.fadeInStart = fadeInStart_;
  text.fadeInEnd = fadeInEnd_;
  text.m = m_;
  args.host->ShowText(text);
}

void TextDeleteCommand::Execute(CinematicTrack&, const CinematicCommandArgs& args) {
  if (HostPlay(args)) args.host->DeleteText(name_, args);
}

bool TextFadeCommand::Read(ResourceInput& input) {
  return cinread::Name(input, id_) && cinread::F32(input, seconds_) && cinread::F32(input, value_);
}

void TextFadeCommand::Execute(CinematicTrack&, const CinematicCommandArgs& args) {
  if (HostPlay(args) && seconds_ > 0.0f) args.host->FadeText(id_, args, seconds_, value_);
}

bool DoorChangeCommand::Read(ResourceInput& input) {
  return cinread::FileSymbol(input, door_) && cinread::U8(input, state_);
}

void DoorChangeCommand::Execute(CinematicTrack&, const CinematicCommandArgs& args) {
  if (args.active && args.host != nullptr) args.host->ChangeDoor(door_, state_ != 0, *this);
}

void RumbleCommand::Execute(CinematicTrack&, const CinematicCommandArgs& args) {
  RumbleManager* rumble = GetRumbleManager();
  if (IsPlay(args) && rumble != nullptr && !name_.IsEmpty()) rumble->Play(name_.GetText(), kRumbleChannel);
}

bool ScriptMessageCommand::Read(ResourceInput& input) {
  return cinread::Name(input, creature_) && cinread::I32(input, value_);
}

void ScriptMessageCommand::Execute(CinematicTrack&, const CinematicCommandArgs&) {
  Creature* creature = FindCreatureByName(creature_, nullptr);
  if (creature == nullptr) return;
  struct {
    uint8_t zero;
    int32_t value;
  } payload{0, value_};
  creature->SendMessage(CreatureMessage(kMsgScript, CreatureMessage::kModeTargeted, &payload));
}

}  // namespace vrk
