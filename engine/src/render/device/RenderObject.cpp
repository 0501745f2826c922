#include "render/device/RenderObject.h"

namespace vrk {

void RenderObject::Command(int32_t command, int32_t count, const int32_t* words) {
  command_ = command;
  commandWords_.Clear();
  if (words == nullptr || count <= 0) return;
  const int32_t kept = count < kMaxCommandWords ? count : kMaxCommandWords;
  for (int32_t i = 0; i < kept; ++i) commandWords_.Add(words[i]);
}

}  // namespace vrk
