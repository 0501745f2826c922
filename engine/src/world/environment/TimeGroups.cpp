#include "world/environment/TimeGroups.h"

#include "platform/ValueGraph.h"

namespace vrk {
namespace {

float g_scales[kNumTimeGroups] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

}  // namespace

void SetTimeGroupScale(int32_t group, float scale) {
  if (group < 0 || group >= kNumTimeGroups) return;
  g_scales[group] = scale;
  ValueGraph::SetTimeGroupScaleReader(GetTimeGroupScale);
}

float GetTimeGroupScale(int32_t group) {
  if (group < 0 || group >= kNumTimeGroups) return 1.0f;
  return g_scales[group];
}

void ResetTimeGroupScales() {
  for (float& s : g_scales) s = 1.0f;
}

}  // namespace vrk
