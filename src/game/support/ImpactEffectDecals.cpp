// Texture decals of the impact-effect manager: projection requests handed
// to the world's decal projector, and the ring of decal meshes it returns.
#include <cmath>

#include "foundation/Random.h"
#include "game/support/ImpactEffectManager.h"
#include "render/textures/PixmapManager.h"
#include "world/regions/LevelRecordChecks.h"

namespace {

vrk::Vector3 Cross(const vrk::Vector3& a, const vrk::Vector3& b) {
  return vrk::Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

vrk::Vector3 Unit(const vrk::Vector3& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return length > 0.0f ? vrk::Vector3(v.x / length, v.y / length, v.z / length) : vrk::Vector3::kZero;
}

vrk::Vector4 At(const vrk::Vector3& p, const vrk::Vector3& a, float sa, const vrk::Vector3& b, float sb,
                const vrk::Vector3& c, float sc) {
  return vrk::Vector4(p.x + a.x * sa + b.x * sb + c.x * sc, p.y + a.y * sa + b.y * sb + c.y * sc,
                      p.z + a.z * sa + b.z * sb + c.z * sc, 1.0f);
}

// The record's texture of that name word, or null (none named or found).
vrk::Pixmap* FindTexture(uint32_t nameWord, const vrk::RecordExtent& extent) {
  const char* name = vrk::CheckedText(console::Ptr32<const char>::FromRaw(nameWord), extent, "decal");
  vrk::PixmapManager* pixmaps = vrk::PixmapManager::Get();
  if (name == nullptr || name[0] == 0 || pixmaps == nullptr) return nullptr;
  return pixmaps->GetTexture(name);
}

// The projection: the eye size.x out along the normal looking back at the
// hit, its window at half that distance showing size.y to each side at the
// hit, reaching size.z from the eye; across and up are the side axes
// turned by the roll.
vrk::DecalDescription Projection(const vrk::Vector3& position, const vrk::Vector3& normal, float roll,
                                 const vrk::Vector3& size) {
  const vrk::Vector3 n = Unit(normal);
  const vrk::Vector3 helper = std::fabs(n.z) < 0.9f ? vrk::Vector3(0, 0, 1) : vrk::Vector3(1, 0, 0);
  const vrk::Vector3 side = Unit(Cross(helper, n));
  const vrk::Vector3 up = Cross(n, side);
  const float c = std::cos(roll), s = std::sin(roll);
  const vrk::Vector3 across(side.x * c + up.x * s, side.y * c + up.y * s, side.z * c + up.z * s);
  const vrk::Vector3 along = Cross(n, across);
  vrk::DecalDescription d;
  d.lightPosition = At(position, n, size.x, across, 0.0f, along, 0.0f);
  d.nearDistance = 0.5f * size.x;
  d.farDistance = size.z;
  const float half = 0.5f * size.y;  // at half the distance, half the width
  const vrk::Vector3 centre(position.x + n.x * d.nearDistance, position.y + n.y * d.nearDistance,
                            position.z + n.z * d.nearDistance);
  d.window[0] = At(centre, across, half, along, -half, n, 0.0f);
  d.window[1] = At(centre, across, half, along, half, n, 0.0f);
  d.window[2] = At(centre, across, -half, along, -half, n, 0.0f);
  d.window[3] = At(centre, across, -half, along, half, n, 0.0f);
  return d;
}

}  // namespace

void ImpactEffectManager::AddSmallTextureDecal(const vrk::Vector3& position, const vrk::Vector3& normal,
                                               const DecalRecord& record, const vrk::RecordExtent& extent) {
  RequestTextureDecal(position, normal, record, extent, kSmallDecal);
}

void ImpactEffectManager::AddLargeTextureDecal(const vrk::Vector3& position, const vrk::Vector3& normal,
                                               const DecalRecord& record, const vrk::RecordExtent& extent) {
  RequestTextureDecal(position, normal, record, extent, kLargeDecal);
}

void ImpactEffectManager::RequestTextureDecal(const vrk::Vector3& position, const vrk::Vector3& normal,
                                              const DecalRecord& record, const vrk::RecordExtent& extent,
                                              const vrk::Vector3& size) {
  if (projector_.IsPending()) return;
  vrk::Pixmap* texture = FindTexture(record.texture, extent);
  if (texture == nullptr || !(record.scale > 0.0f)) return;
  const float roll = record.rollRange > 0.0f ? vrk::RandomFloat(-0.5f * record.rollRange, 0.5f * record.rollRange)
                                             : 0.0f;
  const vrk::Vector3 scaled(size.x * record.scale, size.y * record.scale, size.z * record.scale);
  vrk::DecalDescription desc = Projection(position, normal, roll, scaled);
  desc.texture = texture->GetTexture();
  pendingRecord_ = record;
  pendingExtent_ = extent;
  projector_.Request(desc, &ImpactEffectManager::DecalReady, this);
}

void ImpactEffectManager::DecalReady(void* manager, vrk::Decal* mesh) {
  auto* self = static_cast<ImpactEffectManager*>(manager);
  self->OnDecalMeshReady(mesh, &self->pendingRecord_, self->pendingExtent_);
}

void ImpactEffectManager::OnDecalMeshReady(vrk::Decal* mesh, const DecalRecord* record,
                                           const vrk::RecordExtent& extent) {
  projector_.Cancel();
  if (mesh == nullptr) return;
  DecalMesh& slot = meshes_[meshCursor_];
  delete slot.mesh;
  slot = DecalMesh();
  slot.mesh = mesh;
  slot.blendA = 4;
  if (record != nullptr) {
    slot.textureA = FindTexture(record->texture, extent);
    slot.blendA = TracerBlendMode(record->blend);
    slot.textureB = FindTexture(record->secondTexture, extent);
    slot.blendB = TracerBlendMode(record->secondBlend);
  }
  slot.colour = 0xFFFFFFFFu;
  vrk::Vector4 centre;
  float radius = 0.0f;
  mesh->GetSphere(&centre, &radius);
  for (DecalMesh& other : meshes_) {
    if (&other == &slot || other.mesh == nullptr) continue;
    vrk::Vector4 at;
    float r = 0.0f;
    other.mesh->GetSphere(&at, &r);
    const float dx = at.x - centre.x, dy = at.y - centre.y, dz = at.z - centre.z;
    if (r > 1.1f * radius || dx * dx + dy * dy + dz * dz > 2.0f * radius * radius) continue;
    const uint32_t alpha = static_cast<uint32_t>(static_cast<float>(other.colour >> 24) * 0.75f);
    other.colour = (other.colour & 0x00FFFFFFu) | alpha << 24;
  }
  meshCursor_ = (meshCursor_ + 1) % kDecalMeshes;
}

void ImpactEffectManager::ReleaseDecalMeshes() {
  for (DecalMesh& slot : meshes_) {
    delete slot.mesh;
    slot = DecalMesh();
  }
  meshCursor_ = 0;
  projector_.Cancel();
  pendingExtent_ = vrk::RecordExtent();
}

uint32_t ImpactEffectManager::DrawDecalMeshes(PS2RenderDevice& device) {
  uint32_t draws = 0;
  for (DecalMesh& slot : meshes_) {
    if (slot.mesh == nullptr) continue;
    vrk::Vector4 centre;
    float radius = 0.0f;
    slot.mesh->GetSphere(&centre, &radius);
    if (device.GetViewState().IsSphereOutside(vrk::Matrix::kIdentity, vrk::Vector3(centre.x, centre.y, centre.z),
                                              radius))
      continue;
    vrk::Texture* a = slot.textureA != nullptr ? slot.textureA->GetTexture() : nullptr;
    slot.mesh->Draw(static_cast<uint32_t>(slot.blendA), slot.colour, a);
    ++draws;
    if (slot.textureB == nullptr) continue;
    slot.mesh->Draw(static_cast<uint32_t>(slot.blendB), slot.colour, slot.textureB->GetTexture());
    ++draws;
  }
  return draws;
}
