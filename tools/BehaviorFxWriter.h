// Writer of behaviour effect variants (88-byte records): beam effect names
// {pointer to name pointers, count}, creature effect name, an unused word,
// launch effect, impact effect, launch sound, impact sound (name pointers;
// 0 for none), target markers {pointer to symbol words, count, surface
// flag}, source markers {pointer, count, surface flag}, target nodes
// {pointer to int32, count}, alternate nodes {pointer, count}, ambient
// chance, lifetime, an unused word, head speed. Lists and names follow the
// records. The list record is {pointer to the variants, count}, as owners
// embed it in their tune data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/TuneBlockBuilder.h"
#include "tools/TuneDataWriter.h"

namespace tools {

struct BehaviorFxDescDef {
  std::vector<std::string> beams;
  std::string creatureEffect;
  std::string launchEffect;
  std::string impactEffect;
  std::string launchSound;
  std::string impactSound;
  std::vector<uint16_t> targetMarkers;  // marker name symbols
  int32_t targetSurface = 0;
  std::vector<uint16_t> sourceMarkers;
  int32_t sourceSurface = 0;
  std::vector<int32_t> nodes;
  std::vector<int32_t> alternateNodes;
  float ambientChance = 0.0f;
  float lifetime = 1.0f;
  float speed = 30.0f;
};

// Lays the variants out in the block; the offset of the first (0 for none).
uint32_t PutBehaviorFxDescs(TuneBlockBuilder& block, const std::vector<BehaviorFxDescDef>& descs);
// A record {pointer to the variants, count}.
TuneRecord BehaviorFxListRecord(const std::vector<BehaviorFxDescDef>& descs);

}  // namespace tools
