#include "tools/ControllerConfigurationWriter.h"

#include "tools/TuneBlockBuilder.h"

namespace tools {
namespace {

// Writes {pointer, count} at slot for the pairs (a null pointer when empty).
void PutPairs(TuneBlockBuilder& block, uint32_t slot, const std::vector<std::pair<int32_t, int32_t>>& pairs) {
  block.PutU32(slot + 4, static_cast<uint32_t>(pairs.size()));
  if (pairs.empty()) return;
  const uint32_t at = block.Reserve(8 * static_cast<uint32_t>(pairs.size()));
  for (size_t i = 0; i < pairs.size(); ++i) {
    block.PutI32(at + 8 * static_cast<uint32_t>(i), pairs[i].first);
    block.PutI32(at + 8 * static_cast<uint32_t>(i) + 4, pairs[i].second);
  }
  block.PutPointer(slot, at);
}

void PutAxisButtons(TuneBlockBuilder& block, uint32_t slot, const std::vector<ControllerLayout::AxisButtons>& list) {
  block.PutU32(slot + 4, static_cast<uint32_t>(list.size()));
  if (list.empty()) return;
  const uint32_t at = block.Reserve(16 * static_cast<uint32_t>(list.size()));
  for (size_t i = 0; i < list.size(); ++i) {
    const uint32_t e = at + 16 * static_cast<uint32_t>(i);
    block.PutI32(e, list[i].negative);
    block.PutI32(e + 4, list[i].positive);
    block.PutI32(e + 8, list[i].axis);
  }
  block.PutPointer(slot, at);
}

void PutLayouts(TuneBlockBuilder& block, uint32_t slot, const std::vector<ControllerLayout>& layouts) {
  block.PutU32(slot + 4, static_cast<uint32_t>(layouts.size()));
  if (layouts.empty()) return;
  const uint32_t array = block.Reserve(24 * static_cast<uint32_t>(layouts.size()));
  block.PutPointer(slot, array);
  for (size_t i = 0; i < layouts.size(); ++i) {
    const uint32_t layout = array + 24 * static_cast<uint32_t>(i);
    PutPairs(block, layout, layouts[i].buttons);
    PutPairs(block, layout + 8, layouts[i].sticks);
    PutAxisButtons(block, layout + 16, layouts[i].axisButtons);
  }
}

}  // namespace

TuneRecord ControllerConfigurationRecord(const std::vector<ControllerLayout>& onFoot,
                                         const std::vector<ControllerLayout>& vehicle) {
  TuneBlockBuilder block;
  const uint32_t header = block.Reserve(16);
  PutLayouts(block, header, onFoot);
  PutLayouts(block, header + 8, vehicle);
  return block.Record();
}

ChunkFileResource ControllerConfigurationResource(const std::vector<ControllerLayout>& onFoot,
                                                  const std::vector<ControllerLayout>& vehicle) {
  return TuneRecordResource("tunedata", "controller_configuration",
                            ControllerConfigurationRecord(onFoot, vehicle));
}

}  // namespace tools
