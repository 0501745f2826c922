#include "tools/GameAnimObjectWriter.h"

namespace tools {

namespace {

void PutWord(std::vector<uint8_t>& out, int32_t word) {
  const auto u = static_cast<uint32_t>(word);
  for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(u >> (8 * b)));
}

}  // namespace

int32_t EncodeAnimStateReference(int32_t stateIndex) {
  return stateIndex < 0 ? 0 : static_cast<int32_t>(2u * static_cast<uint32_t>(stateIndex) + 1u);
}

std::vector<uint8_t> GameAnimValueObjectBytes(const GameAnimValueObjectDesc& object) {
  std::vector<uint8_t> out;
  PutWord(out, object.value);
  PutWord(out, EncodeAnimStateReference(object.stateIndex));
  return out;
}

std::vector<uint8_t> GameAnimPairObjectBytes(const GameAnimPairObjectDesc& object) {
  std::vector<uint8_t> out;
  PutWord(out, object.valueA);
  PutWord(out, object.valueB);
  PutWord(out, EncodeAnimStateReference(object.stateIndex));
  return out;
}

}  // namespace tools
