#include "platform/SoundPathQuery.h"

#include <cmath>

#include "foundation/Alloc.h"
#include "foundation/Timer.h"
#include "platform/TimingTotals.h"

namespace vrk {
namespace {

SoundPathWorld g_world{};

}  // namespace

void InstallSoundPathWorld(const SoundPathWorld& world) { g_world = world; }

float ClampSoundPath(float d, float limit) {
  if (!(d < limit)) d = limit;
  return d > 0.0f ? d : 0.0f;
}

float SoundPathDistance(const Vector3& a, const Vector3& b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float dz = b.z - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float StraightSoundPath(const Vector3& from, const Vector3& to, Vector3* outPoint, float limit) {
  Vector3::Copy(*outPoint, to);
  return ClampSoundPath(SoundPathDistance(from, to), limit);
}

SoundPathQuery::SoundPathQuery(float limit) : limit_(limit) {}

float SoundPathQuery::Evaluate(const Vector3& from, const Vector3& to) {
  const uint32_t start = GetCycleCount();
  if (g_world.findCellAtPoint != nullptr && g_world.findPortalPath != nullptr) {
    const Cell* fromCell = g_world.findCellAtPoint(from);
    const Cell* toCell = g_world.findCellAtPoint(to);
    distance_ = g_world.findPortalPath(from, fromCell, to, toCell, &point_, nullptr, limit_);
  } else {
    distance_ = StraightSoundPath(from, to, &point_, limit_);
  }
  AddTimingTotal(kTimedSoundQuery, GetElapsedMicroseconds(start));
  return distance_;
}

float SoundPathQuery::GetDistance() const { return distance_; }

void SoundPathQuery::GetPoint(Vector3& out) const { Vector3::Copy(out, point_); }

void* SoundPathQuery::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void SoundPathQuery::operator delete(void* p) noexcept {
  if (p) Alloc::s_defAllocator->Free(p);
}

SoundPathQuery* CreateSoundPathQuery(float limit) { return new SoundPathQuery(limit); }

}  // namespace vrk
