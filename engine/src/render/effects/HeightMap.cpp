#include "render/effects/HeightMap.h"

#include <cmath>

#include "foundation/Alloc.h"
#include "foundation/Allocator.h"
#include "foundation/DebugOutput.h"
#include "platform/StreamManager.h"
#include "render/effects/EffectManager.h"

namespace vrk {

namespace {

constexpr uint16_t kNoGround = 0xFFFE;
// Larger grids are refused before memory is taken for them.
constexpr int32_t kMaxSamples = 1 << 20;

// A grid of width columns covers the rectangle when its columns pass maxX
// and its samples reach the row of maxY.
bool CoversRectangle(const HeightMap& m) {
  if (!(m.minX <= m.maxX) || !(m.minY <= m.maxY) || m.width <= 0 || m.count <= 0 || m.count > kMaxSamples)
    return false;
  const double spanX = static_cast<double>(m.maxX) - m.minX;
  const double spanY = static_cast<double>(m.maxY) - m.minY;
  if (static_cast<double>(m.width) * HeightMap::kCellSize <= spanX) return false;
  const double rows = std::floor(spanY / HeightMap::kCellSize) + 1.0;
  return static_cast<double>(m.count) >= static_cast<double>(m.width) * rows;
}

}  // namespace

HeightMap* HeightMap::Read(ResourceInput& input, const Symbol& name) {
  input.Align(4);
  if (input.GetLimitRemaining() < kHeaderSize) {
    ReportError("height map %s: chunk cut short\n", name.GetText());
    return nullptr;
  }
  HeightMap* map = new (kCategory) HeightMap();
  if (!map) return nullptr;
  map->minX = input.ReadFloat();
  map->maxX = input.ReadFloat();
  map->minY = input.ReadFloat();
  map->maxY = input.ReadFloat();
  map->width = input.ReadI32();
  map->count = input.ReadI32();
  map->base = input.ReadI32();
  map->defaultHeight = input.ReadI32();
  if (!CoversRectangle(*map)) {
    ReportError("height map %s: a grid of %d samples, %d wide, does not cover its rectangle\n", name.GetText(),
                map->count, map->width);
    map->Delete();
    return nullptr;
  }
  const uint32_t bytes = static_cast<uint32_t>(map->count) * 2u;
  if (input.GetLimitRemaining() < bytes) {
    ReportError("height map %s: %d samples do not fit the chunk\n", name.GetText(), map->count);
    map->Delete();
    return nullptr;
  }
  map->samples_ = static_cast<uint16_t*>(Alloc::s_defAllocator->Alloc(bytes, kCategory));
  if (!map->samples_) {
    map->Delete();
    return nullptr;
  }
  for (int32_t i = 0; i < map->count; ++i) map->samples_[i] = input.ReadU16();
  return map;
}

HeightMap::~HeightMap() {
  if (samples_) Alloc::s_defAllocator->Free(samples_);
}

void HeightMap::Delete() {
  if (HeightMapType* type = HeightMapType::Get()) type->RemoveMap(this);
  RefObject::Delete();
}

bool HeightMap::Test(const HeightMap& map, const Vector3& point, float& height, uint8_t& flag) {
  height = static_cast<float>(map.defaultHeight);
  // Written so that a point with a NaN coordinate counts as outside.
  if (!(point.x >= map.minX && point.x <= map.maxX && point.y >= map.minY && point.y <= map.maxY)) return true;
  const int32_t column = static_cast<int32_t>(point.x - map.minX) >> 5;
  const int32_t row = static_cast<int32_t>(point.y - map.minY) >> 5;
  const int64_t index = static_cast<int64_t>(row) * map.width + column;
  // The read checks that the grid covers the rectangle; a point on the far
  // edge of a rectangle that ends exactly on a cell edge lies past it.
  if (column >= map.width || index >= map.count) return true;
  const uint16_t s = map.samples_[index];
  if ((s & kNoGround) == kNoGround) return false;
  const float ground = static_cast<float>(static_cast<int64_t>(s >> 1) + map.base);
  height = ground;
  if (point.z > ground) return false;
  flag = static_cast<uint8_t>(s & 1);
  return true;
}

HeightMapType::HeightMapType() : ::ResourceType("heightmp") {}

HeightMapType::~HeightMapType() = default;

HeightMap* HeightMapType::ReadMap(ResourceInput& input, const Symbol& name) {
  HeightMap* map = HeightMap::Read(input, name);
  if (map) maps_[name] = map;
  return map;
}

HeightMap* HeightMapType::FindMap(const Symbol& name) const {
  const auto it = maps_.find(name);
  return it == maps_.end() ? nullptr : it->second;
}

HeightMap* HeightMapType::GetMap(const Symbol& name) {
  HeightMapType* type = Get();
  StreamManager* streams = GetStreamManager();
  if (!type || !streams) return nullptr;
  return static_cast<HeightMap*>(streams->DemandLoad(name, type));
}

void HeightMapType::RemoveMap(const HeightMap* map) {
  if (EffectManager* manager = EffectManager::Get())
    if (manager->GetCurrentHeightMap() == map) manager->SetCurrentHeightMap(nullptr);
  for (auto it = maps_.begin(); it != maps_.end(); ++it) {
    if (it->second == map) {
      maps_.erase(it);
      return;
    }
  }
}

HeightMap* HeightMapType::FindBest(const Vector3& boxMin, const Vector3& boxMax) const {
  HeightMap* best = nullptr;
  float bestArea = 0.0f;
  for (const auto& [name, map] : maps_) {
    const float left = boxMin.x > map->minX ? boxMin.x : map->minX;
    const float right = boxMax.x < map->maxX ? boxMax.x : map->maxX;
    const float bottom = boxMin.y > map->minY ? boxMin.y : map->minY;
    const float top = boxMax.y < map->maxY ? boxMax.y : map->maxY;
    if (!(left < right && bottom < top)) continue;
    const float area = (right - left) * (top - bottom);
    if (area > bestArea) {
      bestArea = area;
      best = map;
    }
  }
  return best;
}

}  // namespace vrk
