// The game's own resource types: "gamenet" (networked game classes) and
// "objectvsloadout" (which objects each loadout may carry) with its reader.
#pragma once
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

class GameNetType : public vrk::Singleton<GameNetType> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGameNet;
};
inline void CreateGameNetType() { GameNetType::Create(); }
inline void DestroyGameNetType() { GameNetType::Destroy(); }

class ObjectVsLoadoutType : public vrk::Singleton<ObjectVsLoadoutType> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemConversation;
};

// The reader of "objectvsloadout" records.
class ObjectVsLoadout : public vrk::Singleton<ObjectVsLoadout> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  static void RegisterResourceType() { Create(); }
  static void UnregisterResourceType() { Destroy(); }
};
