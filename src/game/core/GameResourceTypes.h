// The game's own resource type "objectvsloadout" (which objects each loadout may carry) with its reader.
#pragma once
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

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
