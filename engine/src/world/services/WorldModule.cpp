#include "world/services/WorldModule.h"

namespace vrk {

WorldModule& WorldModule::Get() {
  static WorldModule s_module;
  return s_module;
}

void WorldModule::Set(const float record[4]) {
  for (int i = 0; i < 4; ++i) record_[i] = record[i];
}

}  // namespace vrk
