// The game's script class "vx2creaturescript", from which the level scripts
// of placed creatures derive: its objects are creature script objects that
// hear the game's messages first, and its natives are the level designer's
// toolbox (named objects switched and messaged, keys handed to the player,
// cinematics, rumble, camera shakes).
#pragma once
#include <cstdint>

#include "script/NativeType.h"
#include "world/scripts/ScriptObjects.h"

namespace vrk {
class Creature;
}

namespace game {

class Vx2CreatureScript : public vrk::ScriptedObject {
 public:
  explicit Vx2CreatureScript(vrk::ScriptClass* cls) : vrk::ScriptedObject(cls) {}
  // The game's hook (the level cinematics' log), then the base handling;
  // handled when either handled it.
  bool HandleMessage(const vrk::CreatureMessage& message) override;
};

enum Vx2CreatureScriptNative : int32_t {
  kNativeGetPlayer = 0,      // -> the player creature (none when there is none)
  kNativePlayCinematic = 1,  // (name): the level cinematic of that name, started
  kNativePlayCinematicSkippable = 2,  // (name): as 1 with options (1, 0): the pad may skip it
  kNativePlayCinematicFixed = 3,      // (name): as 1 with options (0, 0): the pad may not skip it
  kNativeSwitchEffect = 4,   // (name, on): a settable or fixed effect switched
  kNativeGiveNanokey = 10,   // (nanokey)
  kNativeGiveKeycode = 11,   // (keycode)
  kNativeGiveLogin = 12,     // (login)
  kNativeEnableLower = 13,   // (name lower-cased, bool): 0x30002
  kNativeSwitchLower = 14,   // (name lower-cased, bool): 0x70075
  kNativeTrigger = 15,       // (name lower-cased): 0x3000B
  kNativeDisable = 16,       // (name): 0x30002 false
  kNativeDisable2 = 17,      // (name): 0x30002 false
  kNativeReset = 18,         // (name lower-cased): 0x7005D
  kNativeDetonate = 19,      // (name lower-cased): the squib detonated
  kNativeResetDoor = 20,     // (door): 0x7001D {0, 0, 1}
  kNativeSetActive = 21,     // (name, bool): 0x70021
  kNativeEnable = 22,        // (name, bool): 0x30002
  kNativeShowLocation = 23,  // (name, bool): 0x70060
  kNativeEnableOn = 25,      // (name lower-cased): 0x30002 true
  kNativeShowShadow = 26,    // (bool): the owner's shadow switched on or off
  kNativeRumblePlay = 27,    // (rumble)
  kNativeRumbleStop = 28,    // (rumble)
  kNativeShakeStart = 29,    // (shake)
  kNativeShakeStop = 30,     // (shake)
  kNativePlayerFlag = 31,    // (bool): 0x70079 to the player
  kNativeAlwaysFalse = 32,   // -> false
  kVx2CreatureScriptNatives = 33,
};

// Game message ids the natives send that have no record of their own.
inline constexpr uint32_t kMsgTrigger = 0x3000B;
inline constexpr uint32_t kMsgResetObject = 0x7005D;
inline constexpr uint32_t kMsgPlayerFlag = 0x70079;

// A synchronous message in dispatch mode 0 with one byte, or with no
// payload; nothing for a null creature.
void SendByteMessage(vrk::Creature* to, uint32_t id, bool value);
void SendEmptyMessage(vrk::Creature* to, uint32_t id);

class Vx2CreatureScriptType : public vrk::NativeType {
 public:
  Vx2CreatureScriptType();
  bool Bind(vrk::ScriptClass* cls) override;
  // A new Vx2CreatureScript of the class (category Script Inst).
  vrk::ScriptObject* CreateObject(vrk::ScriptClass* cls) override;
};

// A new descriptor (category vrkScript) for registration.
vrk::NativeType* NewVx2CreatureScriptType();

}  // namespace game
