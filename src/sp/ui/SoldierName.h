// Soldier names: a rank, a first and a last name, each an entry of its
// string table ("rank_names", "first_names", "last_names"), packed into one
// id as rank << 16 | first << 8 | last. The memorial wall shows the fallen
// by these ids.
#pragma once
#include <cstdint>

#include "foundation/UTF8String.h"

namespace sp {

class SoldierName {
 public:
  // The rank, the "name_space" text of "ui/hud" (a blank without it), the
  // first name, the blank again and the last name. A table that is missing
  // or an index past its end gives an empty part.
  static vrk::UTF8String Text(uint32_t packedId);
};

}  // namespace sp
