#include <cstring>

#include "cinematics/CinematicCommands.h"

namespace vrk {
namespace {

template <class T>
CinematicCommand* Make() {
  return new T();
}

struct Kind {
  const char* name;
  CinematicCommand* (*create)();
};

// The kinds in the order the factory tries them.
const Kind kKinds[] = {
    {"effectonce", Make<EffectOnceCommand>},
    {"soundonce", Make<SoundOnceCommand>},
    {"sound2donce", Make<Sound2dOnceCommand>},
    {"soundfade", [] { return static_cast<CinematicCommand*>(new SoundRampCommand("soundfade", false)); }},
    {"soundstop", Make<SoundStopCommand>},
    {"soundpitch", [] { return static_cast<CinematicCommand*>(new SoundRampCommand("soundpitch", true)); }},
    {"soundgroupfade", Make<SoundGroupFadeCommand>},
    {"modulate", Make<ModulateCommand>},
    {"augs", Make<AugsCommand>},
    {"attachtobone", Make<AttachToBoneCommand>},
    {"timescale", Make<TimeScaleCommand>},
    {"animloop", Make<AnimLoopCommand>},
    {"animonce", Make<AnimOnceCommand>},
    {"linkcreature", Make<LinkCreatureCommand>},
    {"rotateplayer", Make<RotatePlayerCommand>},
    {"switchlevels", Make<SwitchLevelsCommand>},
    {"cameraselect", Make<CameraSelectCommand>},
    {"cinteractive", Make<InteractiveCommand>},
    {"endcinteractive", Make<EndInteractiveCommand>},
    {"camerashake", Make<CameraShakeCommand>},
    {"shakeramp", Make<ShakeRampCommand>},
    {"floor", Make<FloorCommand>},
    {"shadow", Make<ShadowCommand>},
    {"rumble", Make<RumbleCommand>},
    {"hide", Make<HideCommand>},
    {"endcinematic", Make<EndCinematicCommand>},
    {"missionfailed", Make<MissionFailedCommand>},
    {"flash", Make<FlashCommand>},
    {"fade", Make<FadeCommand>},
    {"stopcellfsfx", Make<StopCellFsfxCommand>},
    {"debugtext", Make<DebugTextCommand>},
    {"text", Make<TextCommand>},
    {"textdelete", Make<TextDeleteCommand>},
    {"textfade", Make<TextFadeCommand>},
    {"fullscreenblur", Make<FullScreenBlurCommand>},
    {"openanimstream", Make<OpenAnimStreamCommand>},
    {"streamanim", Make<StreamAnimCommand>},
    {"headtrack", [] { return static_cast<CinematicCommand*>(new TargetCommand("headtrack", kMsgHeadTrack)); }},
    {"aimweapon", [] { return static_cast<CinematicCommand*>(new TargetCommand("aimweapon", kMsgAimWeapon)); }},
    {"hideactor", Make<HideActorCommand>},
    {"texturescroll", Make<TextureScrollCommand>},
    {"textureanimate", Make<TextureAnimateCommand>},
    {"texturesetframe", Make<TextureSetFrameCommand>},
    {"scriptmessage", Make<ScriptMessageCommand>},
    {"doorchange", Make<DoorChangeCommand>},
    {"fsfx", Make<FsfxCommand>},
    {"fsfxramp", Make<FsfxRampCommand>},
};

const Kind* FindKind(const Symbol& typeName) {
  if (typeName.IsEmpty()) return nullptr;
  const char* name = typeName.GetText();
  for (const Kind& kind : kKinds) {
    if (std::strcmp(kind.name, name) == 0) return &kind;
  }
  return nullptr;
}

}  // namespace

CinematicCommand* CreateCinematicCommand(const Symbol& typeName) {
  const Kind* kind = FindKind(typeName);
  return kind ? kind->create() : nullptr;
}

}  // namespace vrk
