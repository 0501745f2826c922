// The cinematic command kinds, by what they act on: the actor whose track
// holds them, the command track's cinematic-wide state, or the player, the
// game's host and the world. Each stores its fields in the order its Read
// consumes them; the constructor sets the kind's defaults.
#pragma once
#include "cinematics/CinematicCommand.h"

namespace vrk {

class CinematicActorTrack;
class CinematicCommandTrack;

// ---- actor commands ----

// Messages the actor commands send the actor's creature: "augs" (an
// AugsPayload), "headtrack" and "aimweapon" (a pointer to the target
// creature, null when the cinematic has no actor of the name).
inline constexpr uint32_t kMsgAugs = 0x3002A;
inline constexpr uint32_t kMsgHeadTrack = 0x3002B;
inline constexpr uint32_t kMsgAimWeapon = 0x3002C;

// "augs": two bytes and a selector; the actor answers in handled.
struct AugsPayload {
  uint8_t first = 0;
  uint8_t second = 0;
  int32_t selector = 0;
  uint8_t handled = 0;
};

class EffectOnceCommand : public CinematicCommandKind<EffectOnceCommand> {
 public:
  EffectOnceCommand() : CinematicCommandKind("effectonce") {}
  void Prepare(CinematicTrack& track, ResourceRefArray& resources) override;
  bool Read(ResourceInput& input) override;
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;

 private:
  Symbol effect_;
  int32_t slot_ = 0;
  int32_t node_ = 0;
  uint8_t follow_ = 0;
};

class SoundOnceCommand : public CinematicCommandKind<SoundOnceCommand, CinematicSoundCommand> {
 public:
  SoundOnceCommand() : CinematicCommandKind("soundonce") {}
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;
};

class AnimLoopCommand : public CinematicCommandKind<AnimLoopCommand, CinematicAnimCommand> {
 public:
  AnimLoopCommand() : CinematicCommandKind("animloop", true) {}
};

class AnimOnceCommand : public CinematicCommandKind<AnimOnceCommand, CinematicAnimCommand> {
 public:
  AnimOnceCommand() : CinematicCommandKind("animonce", false) {}
};

class AugsCommand : public CinematicCommandKind<AugsCommand> {
 public:
  AugsCommand() : CinematicCommandKind("augs") {}
  bool Read(ResourceInput& input) override;
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;

 private:
  int32_t value_ = 0;
  uint8_t first_ = 0;
  uint8_t second_ = 0;
};

class LinkCreatureCommand : public CinematicCommandKind<LinkCreatureCommand, CinematicNamedCommand> {
 public:
  LinkCreatureCommand() : CinematicCommandKind("linkcreature") {}
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;
};

class RotatePlayerCommand : public CinematicCommandKind<RotatePlayerCommand> {
 public:
  RotatePlayerCommand() : CinematicCommandKind("rotateplayer") {}
  bool Read(ResourceInput&) override { return true; }
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;
};

class FloorCommand : public CinematicCommandKind<FloorCommand, CinematicFlagCommand> {
 public:
  FloorCommand() : CinematicCommandKind("floor") {}
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;
};

class HideCommand : public CinematicCommandKind<HideCommand, CinematicFlagCommand> {
 public:
  HideCommand() : CinematicCommandKind("hide") {}
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;
};

class FlashCommand : public CinematicCommandKind<FlashCommand> {
 public:
  FlashCommand() : CinematicCommandKind("flash") {}
  bool Read(ResourceInput& input) override;
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;

 private:
  float seconds_ = 0.0f;
  Vector4 colour_;
  float radius_ = 0.0f;
  uint8_t attached_ = 0;
};

// "headtrack" and "aimweapon": tell the actor's creature which actor to
// face or aim at.
class TargetCommand : public CinematicCommandKind<TargetCommand, CinematicNamedCommand> {
 public:
  TargetCommand(const char* typeName, uint32_t message) : CinematicCommandKind(typeName), message_(message) {}
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;

 private:
  uint32_t message_;
};

// Starts a colour modulation of the actor's model from its current colour.
class ModulateCommand : public CinematicCommandKind<ModulateCommand> {
 public:
  ModulateCommand() : CinematicCommandKind("modulate") {}
  bool Read(ResourceInput& input) override;
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;

 private:
  float seconds_ = 0.0f;
  Vector4 colour_;
};

// Pins the skeleton of the actor's own creature to a bone of another
// actor's own creature; a second node of -1 takes the pin off.
class AttachToBoneCommand : public CinematicCommandKind<AttachToBoneCommand> {
 public:
  static constexpr int32_t kNone = -1;

  AttachToBoneCommand() : CinematicCommandKind("attachtobone") {}
  // Nodes are -1 or a 16-bit node id; anything else is bad data.
  bool Read(ResourceInput& input) override;
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;

 private:
  Symbol other_;
  int32_t first_ = kNone;
  int32_t second_ = kNone;
};

// Switches the shadow controller of the actor's own creature on or off.
class ShadowCommand : public CinematicCommandKind<ShadowCommand, CinematicFlagCommand> {
 public:
  ShadowCommand() : CinematicCommandKind("shadow") {}
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;
};

// Plays an animation of the command track's open stream on the actor's
// creature.
class StreamAnimCommand : public CinematicCommandKind<StreamAnimCommand, CinematicNamedCommand> {
 public:
  StreamAnimCommand() : CinematicCommandKind("streamanim") {}
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;
};

// The texture animations of the actor's own creature, through its
// texture-animation queue (made on first use). "texturescroll" sets the
// scroll override (key 2) of a channel, "textureanimate" also loops render
// animation `channel` at a rate, "texturesetframe" drops the override of a
// key and channel.
class TextureScrollCommand : public CinematicCommandKind<TextureScrollCommand> {
 public:
  static constexpr int32_t kScrollKey = 2;

  TextureScrollCommand() : CinematicCommandKind("texturescroll") {}
  bool Read(ResourceInput& input) override;
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;

 private:
  float first_ = 0.0f;
  float second_ = 0.0f;
  int32_t channel_ = 0;
};

class TextureAnimateCommand : public CinematicCommandKind<TextureAnimateCommand> {
 public:
  TextureAnimateCommand() : CinematicCommandKind("textureanimate") {}
  bool Read(ResourceInput& input) override;
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;

 private:
  float value_ = 0.0f;
  int32_t channel_ = 0;
};

class TextureSetFrameCommand : public CinematicCommandKind<TextureSetFrameCommand> {
 public:
  TextureSetFrameCommand() : CinematicCommandKind("texturesetframe") {}
  bool Read(ResourceInput& input) override;
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;

 private:
  int32_t key_ = 0;
  int32_t id_ = 0;
};

// ---- command-track and sound commands ----

class Sound2dOnceCommand : public CinematicCommandKind<Sound2dOnceCommand, CinematicSoundCommand> {
 public:
  Sound2dOnceCommand() : CinematicCommandKind("sound2donce") {}
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;
};

class SoundStopCommand : public CinematicCommandKind<SoundStopCommand> {
 public:
  SoundStopCommand() : CinematicCommandKind("soundstop") {}
  bool Read(ResourceInput& input) override;
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;

 private:
  int32_t slot_ = 0;
};

// "soundfade" and "soundpitch": retarget a slot's volume or pitch ramp.
class SoundRampCommand : public CinematicCommandKind<SoundRampCommand> {
 public:
  SoundRampCommand(const char* typeName, bool pitch) : CinematicCommandKind(typeName), pitch_(pitch) {}
  bool Read(ResourceInput& input) override;
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;

 private:
  bool pitch_;
  int32_t slot_ = 0;
  float target_ = 0.0f;
  float seconds_ = 0.0f;
};

class SoundGroupFadeCommand : public CinematicCommandKind<SoundGroupFadeCommand> {
 public:
  SoundGroupFadeCommand() : CinematicCommandKind("soundgroupfade"), group_("main") {}
  bool Read(ResourceInput& input) override;
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;

 private:
  Symbol group_;
  float target_ = 0.0f;
  float seconds_ = 0.0f;
};

class TimeScaleCommand : public CinematicCommandKind<TimeScaleCommand> {
 public:
  TimeScaleCommand() : CinematicCommandKind("timescale") {}
  bool Read(ResourceInput& input) override;
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;

 private:
  float target_ = 0.0f;
  float seconds_ = 0.0f;
};

class CameraShakeCommand : public CinematicCommandKind<CameraShakeCommand> {
 public:
  static constexpr float kOneDegree = 0.017453292f;

  CameraShakeCommand() : CinematicCommandKind("camerashake") {}
  bool Read(ResourceInput& input) override;
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;

 private:
  float seconds_ = 1.0f;
  Vector3 amplitude_{kOneDegree, kOneDegree, kOneDegree};
  int32_t period_ = 0;
  float intensity_ = 1.0f;
};

class ShakeRampCommand : public CinematicCommandKind<ShakeRampCommand> {
 public:
  ShakeRampCommand() : CinematicCommandKind("shakeramp") {}
  bool Read(ResourceInput& input) override;
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;

 private:
  float target_ = 0.0f;
  float seconds_ = 0.0f;
};

// Keeps the cells from adding their own full-screen effects until the
// cinematic ends.
class StopCellFsfxCommand : public CinematicCommandKind<StopCellFsfxCommand> {
 public:
  StopCellFsfxCommand() : CinematicCommandKind("stopcellfsfx") {}
  bool Read(ResourceInput&) override { return true; }
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;
};

class HideActorCommand : public CinematicCommandKind<HideActorCommand> {
 public:
  HideActorCommand() : CinematicCommandKind("hideactor") {}
  bool Read(ResourceInput& input) override;
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;

 private:
  Symbol creature_;
  uint8_t hide_ = 0;
};

class FsfxCommand : public CinematicCommandKind<FsfxCommand> {
 public:
  FsfxCommand() : CinematicCommandKind("fsfx") {}
  void Prepare(CinematicTrack& track, ResourceRefArray& resources) override;
  bool Read(ResourceInput& input) override;
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;

 private:
  Symbol effect_;
  int32_t slot_ = 0;
  float intensity_ = 0.0f;
};

class FsfxRampCommand : public CinematicCommandKind<FsfxRampCommand> {
 public:
  FsfxRampCommand() : CinematicCommandKind("fsfxramp") {}
  bool Read(ResourceInput& input) override;
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;

 private:
  int32_t slot_ = 0;
  float target_ = 0.0f;
  float seconds_ = 0.0f;
};

class FullScreenBlurCommand : public CinematicCommandKind<FullScreenBlurCommand> {
 public:
  FullScreenBlurCommand() : CinematicCommandKind("fullscreenblur") {}
  bool Read(ResourceInput& input) override;
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;

 private:
  float target_ = 0.0f;
  float seconds_ = 0.0f;
};

// Opens the command track's animation stream for the creature class the
// stored stream name names (the part before its first '.').
class OpenAnimStreamCommand : public CinematicCommandKind<OpenAnimStreamCommand> {
 public:
  OpenAnimStreamCommand() : CinematicCommandKind("openanimstream") {}
  void Prepare(CinematicTrack& track, ResourceRefArray& resources) override;
  bool Read(ResourceInput& input) override;
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;
  const Symbol& GetCreatureClass() const { return class_; }

 private:
  Symbol class_;
  int32_t parameter_ = 0;
};

// ---- player, host and world commands ----

class CameraSelectCommand : public CinematicCommandKind<CameraSelectCommand, CinematicNamedCommand> {
 public:
  CameraSelectCommand() : CinematicCommandKind("cameraselect") {}
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;
  const Symbol& GetCameraName() const override { return name_; }
};

class SwitchLevelsCommand : public CinematicCommandKind<SwitchLevelsCommand, CinematicNamedCommand> {
 public:
  SwitchLevelsCommand() : CinematicCommandKind("switchlevels") {}
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;
};

class MissionFailedCommand : public CinematicCommandKind<MissionFailedCommand, CinematicFlagCommand> {
 public:
  MissionFailedCommand() : CinematicCommandKind("missionfailed") {}
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;
};

class EndCinematicCommand : public CinematicCommandKind<EndCinematicCommand, CinematicFlagCommand> {
 public:
  EndCinematicCommand() : CinematicCommandKind("endcinematic") {}
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;
};

class InteractiveCommand : public CinematicCommandKind<InteractiveCommand> {
 public:
  InteractiveCommand() : CinematicCommandKind("cinteractive") {}
  bool Read(ResourceInput& input) override;
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;

 private:
  float lowerY_ = 0.0f;
  float upperY_ = 0.0f;
  float lowerZ_ = 0.0f;
  float upperZ_ = 0.0f;
  uint8_t wrap_ = 0;
  int32_t value_ = 0;
};

class EndInteractiveCommand : public CinematicCommandKind<EndInteractiveCommand> {
 public:
  EndInteractiveCommand() : CinematicCommandKind("endcinteractive") {}
  bool Read(ResourceInput&) override { return true; }
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;
};

class FadeCommand : public CinematicCommandKind<FadeCommand> {
 public:
  FadeCommand() : CinematicCommandKind("fade") {}
  bool Read(ResourceInput& input) override;
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;

 private:
  Symbol target_;
  float seconds_ = 0.0f;
  Vector4 colour_;
  uint8_t secondForm_ = 0;
  Symbol actor_;
};

class TextCommand : public CinematicCommandKind<TextCommand> {
 public:
  TextCommand() : CinematicCommandKind("text") {}
  void Prepare(CinematicTrack& track, ResourceRefArray& resources) override;
  bool Read(ResourceInput& input) override;
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;

 private:
  Symbol id_;
  Symbol table_;
  Symbol font_;
  float x_ = 0.2f;
  float y_ = 0.5f;
  int32_t c_ = -1;
  int32_t d_ = -1;
  int32_t e_ = -1;
  float f_ = 0.6f;
  int32_t g_ = 3;
  float scaleX_ = 1.0f;
  float scaleY_ = 1.0f;
  Vector4 colour_{1.0f, 1.0f, 1.0f, 1.0f};
  float fadeInSeconds_ = 0.0f;
  float fadeInStart_ = 0.0f;
  float fadeInEnd_ = 1.0f;
  uint8_t m_ = 0;
};

class TextDeleteCommand : public CinematicCommandKind<TextDeleteCommand, CinematicNamedCommand> {
 public:
  TextDeleteCommand() : CinematicCommandKind("textdelete") {}
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;
};

class TextFadeCommand : public CinematicCommandKind<TextFadeCommand> {
 public:
  TextFadeCommand() : CinematicCommandKind("textfade") {}
  bool Read(ResourceInput& input) override;
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;

 private:
  Symbol id_;
  float seconds_ = 1.0f;
  float value_ = 0.0f;
};

class DoorChangeCommand : public CinematicCommandKind<DoorChangeCommand> {
 public:
  DoorChangeCommand() : CinematicCommandKind("doorchange") {}
  bool Read(ResourceInput& input) override;
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;

 private:
  Symbol door_;
  uint8_t state_ = 0;
};

class RumbleCommand : public CinematicCommandKind<RumbleCommand, CinematicNamedCommand> {
 public:
  RumbleCommand() : CinematicCommandKind("rumble") {}
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;
};

class ScriptMessageCommand : public CinematicCommandKind<ScriptMessageCommand> {
 public:
  ScriptMessageCommand() : CinematicCommandKind("scriptmessage") {}
  bool Read(ResourceInput& input) override;
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;

 private:
  Symbol creature_;
  int32_t value_ = 0;
};

class DebugTextCommand : public CinematicCommandKind<DebugTextCommand, CinematicNamedCommand> {
 public:
  DebugTextCommand() : CinematicCommandKind("debugtext") {}
  void Execute(CinematicTrack&, const CinematicCommandArgs&) override {}
};

}  // namespace vrk
