// The script classes of the game's devices (dispatcher, giant mortar,
// generator, memorial wall and the classes whose natives do nothing) and
// the two creature classes "monsterscript" and "spiderbotscript": their
// objects' own state and their natives.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/HandleData.h"
#include "script/NativeType.h"
#include "world/scripts/ScriptObjects.h"

namespace game {

class DispatcherScript : public vrk::ScriptedObject {
 public:
  static constexpr int32_t kMaxDraws = 10;
  explicit DispatcherScript(vrk::ScriptClass* cls) : vrk::ScriptedObject(cls) {}
  // A value in [min, max] that differs from the last one where ten draws
  // can find one; min itself when the two are equal (nothing drawn).
  int32_t RandomInRange(int32_t min, int32_t max);
  int32_t GetLastRandom() const { return lastRandom_; }

 private:
  int32_t lastRandom_ = 0;
};

// The player message an inventory kind stands for, sent to the player;
// false (nothing sent) for kinds without one or without a player.
bool AddInventoryItem(int32_t kind, int32_t count, bool flag);

class GiantMortarScript : public vrk::ScriptedObject {
 public:
  explicit GiantMortarScript(vrk::ScriptClass* cls) : vrk::ScriptedObject(cls) {}
  // Releases the held target.
  ~GiantMortarScript() override;
  // Nothing for a null target; else the animation id (4 and above give 0)
  // and one count on the target's handle entry, the previous one released.
  void SetTarget(int32_t animation, vrk::Creature* target);
  int32_t GetAnimation() const { return animation_; }
  vrk::Creature* GetTarget() const;

 private:
  console::Ptr32<vrk::HandleEntry> target_;
  int32_t animation_ = -1;
};

// Message ids of the device natives.
inline constexpr uint32_t kMsgGeneratorSwitch = 0x70028;
inline constexpr uint32_t kMsgMemorialWall = 0x7009A;
inline constexpr uint32_t kMsgMemorialWallQuery = 0x7009B;

// Natives with an effect, by index.
inline constexpr int32_t kNativeRandomInRange = 12;
inline constexpr int32_t kNativeAddInventoryItem = 15;
inline constexpr int32_t kNativeShowInventoryItem = 16;

// Binds a native of the type's bound class when the class's script data
// declares that many functions; a class declaring fewer cannot call the
// rest, so they are left out without a report.
bool BindIfDeclared(vrk::NativeType* type, int32_t index, vrk::NativeFunction callback);
bool BindLatentIfDeclared(vrk::NativeType* type, int32_t index, vrk::LatentNativeFunction callback);

// Binds the natives of the device and creature classes that have them; the
// type name selects the table. False for a class without a table here.
bool BindDeviceNatives(vrk::NativeType* type, const vrk::Symbol& typeName);

}  // namespace game
