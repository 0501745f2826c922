#include "tools/MotionKeyWriter.h"

namespace tools {

void PutMotionKeyTable(TuneBlockBuilder& block, uint32_t at, const std::array<MotionKey, 4>& keys) {
  for (const MotionKey& key : keys) {
    block.PutI32(at, key.word);
    block.PutF32(at + 4, key.x);
    block.PutF32(at + 8, key.y);
    block.PutF32(at + 12, key.z);
    at += 16;
  }
}

}  // namespace tools
