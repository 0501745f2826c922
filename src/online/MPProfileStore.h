// The profile store of the online game: the player profiles kept on the
// memory card. A card that is removed while the game runs is reported to
// it through OnMemoryCardRemoved (the file system's card-removed callback).
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

class MPProfileStore : public vrk::Singleton<MPProfileStore> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemLobby;

  // The ports whose card went away since the store was made (bit per port).
  uint32_t GetRemovedCards() const { return removed_; }

 private:
  friend void OnMemoryCardRemoved(int32_t port);
  uint32_t removed_ = 0;
};

// Records that the card in port went away (ports 0 and 1; others are
// ignored); nothing without a store.
void OnMemoryCardRemoved(int32_t port);
