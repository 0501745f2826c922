// The natives of "creaturescript": what a creature's script does to its own
// creature (animations, messages, model and render state, items, processing
// hooks), to creatures found by name, to terrain models, portals and music,
// and to timed world effects. Each is bound at a fixed function index of
// the compiled class (CreatureScriptNative); indexes 14, 15 and 65 are
// script functions and stay unbound.
//
// The messages the natives send carry the payloads below.
#pragma once
#include <cstdint>

#include "anim/AnimController.h"
#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/String.h"
#include "foundation/WeakRef.h"
#include "script/NativeType.h"

namespace vrk {

class Creature;
class SoundInst;

enum CreatureScriptNative : int32_t {
  kNativeGetCreatureWithName = 0,
  kNativeGetCreature = 1,
  kNativeGetScriptFlag = 2,
  kNativeGetAnimationTime = 3,
  kNativeSetAnimationTime = 4,
  kNativePlayAnimation = 5,
  kNativePlayAnimationWith = 6,
  kNativePlayAnimationEx = 7,
  kNativeStartFollowBehavior = 8,
  kNativeStartAnimation = 9,
  kNativeStartExternAnimation = 10,
  kNativeHasAnimation = 11,
  kNativeHasExternAnimation = 12,
  kNativeAnnounceSound = 13,
  kNativeSetModelOverride = 16,
  kNativePlayRenderAnimNow = 17,
  kNativeScheduleRenderAnim = 18,
  kNativeSendValueMessage = 19,
  kNativeSendValueMessageTo = 20,
  kNativeSetWorldModuleValue = 21,
  kNativePlayRenderAnimBlend = 22,
  kNativeSetRenderAnimTime = 23,
  kNativePlayRenderAnim = 24,
  kNativeSetRenderAnimParams = 25,
  kNativeSetRenderAnimMode = 26,
  kNativeSetModelPartsFlag = 27,
  kNativeRenderObjectCommand = 28,
  kNativeRenderObjectCommand2 = 29,
  kNativeSetTerrainTextureUV = 30,
  kNativeSetTerrainModulate = 31,
  kNativeSetTerrainTexture = 32,
  kNativeSetTerrainColorWrite = 33,
  kNativeSetTerrainDepthWrite = 34,
  kNativeSetTerrainReverseBFC = 35,
  kNativeSetTerrainBendBaseIndex = 36,
  kNativeSetTerrainSortOffset = 37,
  kNativeSetTerrainGroupTextureUV = 38,
  kNativeSetTerrainGroupModulate = 39,
  kNativeSetTerrainGroupTexture = 40,
  kNativeAddCreatureItem = 41,
  kNativeSetCreatureItemValue = 42,
  kNativeSetAllCreatureItemsValue = 43,
  kNativeRemoveCreatureItem = 44,
  kNativeRemoveAllCreatureItems = 45,
  kNativeClearCreatureModifier = 46,
  kNativeModifierManagerCommand = 47,
  kNativeStartModifier1 = 48,
  kNativeStartModifier3 = 49,
  kNativeStartModifier4 = 50,
  kNativeStartModifier5 = 51,
  kNativeStartModifier6 = 52,
  kNativeStartModifier7 = 53,
  kNativeStartModifier8 = 54,
  kNativeSetAllRenderAnims = 55,
  kNativeSetModifierScale = 56,
  kNativeStartRenderChannel = 57,
  kNativeStartRenderChannelByName = 58,
  kNativeStopRenderChannel = 59,
  kNativeStopRenderChannelByName = 60,
  kNativeSetRenderChannelValue = 61,
  kNativeSetRenderChannelValueByName = 62,
  kNativeSetRenderChannelCurve = 63,
  kNativeSetRenderChannelCurveByName = 64,
  kNativeEnablePortal = 66,
  kNativeEnablePortalByAdjacentCellName = 67,
  kNativeSetMusicVar = 68,
  kNativeUnloadMusicBank = 69,
  kNativeBirthDelayedCreature = 70,
  kNativeTriggerCreature = 71,
  kNativeSetMusicState = 72,
  kNativeSetGlobalSoundParam = 73,
  kNativeGetMusicState = 74,
  kNativeFindRegionItem = 75,
  kNativeGetCreatureName = 76,
  kNativeGetCreaturePosition = 77,
  kNativeGetCreatureRotation = 78,
  kNativeGetNodePosition = 79,
  kNativeStopProcessing = 80,
  kNativeStopEndOfTickProcessing = 81,
  kNativeReserved82 = 82,
  kNativeReserved83 = 83,
  kNativeResumeProcessingOnStateChange = 84,
};

// Stores the natives in the class bound to type, by function index.
void BindCreatureScriptNatives(NativeType* type);

// Message 0x3001C (find animation): the receiver stores a counted reference
// to its animation of that name in answer when it has one.
struct FindAnimationPayload {
  String name;
  console::Ptr32<AnimationRef> answer;
  // Drops the answer's reference.
  ~FindAnimationPayload();
};
// The engine's answer to 0x3001C: the creature's own animation of that
// name (from its animation controller's class). False when it has none.
bool AnswerFindAnimation(Creature* creature, FindAnimationPayload* payload);
// Sends 0x3001C for name to source; the answered animation (the caller
// owns the reference) or null.
AnimationRef* RequestAnimation(Creature* source, const char* name);

// Message 0x30021 (kMsgPathTrack) carries a PathTrackPayload
// (world/creatures/CreatureComponents.h): the natives put the value in its
// durations and the creature in its creatures.

// Message 0x30024 (announced sound): the sound instance (or 0) and the
// script's value.
struct AnnounceSoundPayload {
  SoundInst* instance = nullptr;
  int32_t value = 0;
};
inline constexpr uint32_t kMsgAnnounceSound = 0x30024;
// Message 0x30026 (sound event) carries a SoundEventPayload
// (vrkSound/SoundEmitter.h).
inline constexpr uint32_t kMsgSoundEvent = 0x30026;

}  // namespace vrk
