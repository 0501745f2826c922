#include "game/core/CreatureShadows.h"

#include <cfloat>
#include <cmath>

#include "foundation/Math.h"
#include "world/creatures/Creature.h"

namespace game {

namespace {

constexpr const char* kReader = "shadow record";
constexpr float kDegreesToRadians = 0.017453292f;
constexpr int32_t kDefaultCentreNode = 2;
// The stance nodes: the two feet (6, 10) and the head (16) give the length,
// the two hands (31, 44) the width.
constexpr int32_t kFootA = 6, kFootB = 10, kHead = 16, kHandA = 31, kHandB = 44;

// The creature's yaw brought into one turn.
float Heading(const vrk::Creature* creature) {
  const float yaw = creature->GetOrientation().z;
  return yaw - std::floor(yaw / vrk::kTwoPi) * vrk::kTwoPi;
}

// v turned about the vertical by -h.
vrk::Vector3 Unturn(const vrk::Vector3& v, float h) {
  const float c = std::cos(h), s = std::sin(h);
  return vrk::Vector3(v.x * c + v.y * s, -v.x * s + v.y * c, v.z);
}

vrk::Vector3 Sub(const vrk::Vector3& a, const vrk::Vector3& b) { return vrk::Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }

vrk::Vector3 Node(const vrk::Creature* creature, int32_t node) { return creature->GetNodePosition(node, nullptr); }

// The engine's blob settings are the record's own: shown within the
// radius, with the opacity, height scales, sizes and tolerances it holds.
vrk::BlobShadowRecord EngineRecord(const ShadowRecord& r) {
  vrk::BlobShadowRecord e;
  e.maxDistanceSquared = r.radiusSquared;
  e.opacity = r.opacity;
  e.sizeHeightScale = r.sizeHeightScale;
  e.opacityHeightScale = r.opacityHeightScale;
  e.widthBase = r.widthBase;
  e.widthFactor = r.widthFactor;
  e.lengthBase = r.lengthBase;
  e.lengthFactor = r.lengthFactor;
  e.opacityTolerance = r.opacityTolerance;
  e.sizeTolerance = r.sizeTolerance;
  e.headingTolerance = r.headingTolerance;
  return e;
}

vrk::BlobShadowRecord MakeStandardSettings() {
  vrk::BlobShadowRecord e;
  e.maxDistanceSquared = FLT_MAX;
  e.opacity = 1.0f;
  e.sizeHeightScale = 100.0f;
  e.opacityHeightScale = 100.0f;
  e.widthFactor = 100.0f;
  e.lengthFactor = 100.0f;
  e.opacityTolerance = 0.01f;
  e.sizeTolerance = 0.01f;
  e.headingTolerance = 1.0f;
  return e;
}

}  // namespace

const ShadowRecord* CheckShadowRecord(const void* p, const vrk::RecordExtent& extent) {
  const auto* record = vrk::CheckedRecord<ShadowRecord>(p, extent, kReader);
  if (record == nullptr || !vrk::NameFits(record->texture, extent, kReader)) return nullptr;
  return record;
}

ShadowRecord DeriveShadowRecord(const ShadowRecord& record) {
  ShadowRecord r = record;
  r.currentKind = r.requestedKind;
  r.radiusSquared = r.radius * r.radius;
  const float rest = 1.0f - r.fadeStart;
  r.fadeFactor = rest != 0.0f ? 1.0f / rest : FLT_MAX;
  r.angleCosine = std::cos(r.angle * kDegreesToRadians);
  return r;
}

GameBlobShadow::GameBlobShadow(const char* texture, const ShadowRecord& record)
    : vrk::BlobShadowController(texture, vrk::BlobShadowParams{}),
      texture_(texture),
      record_(record),
      engine_(EngineRecord(record)) {
  // The engine copies its parameter block at construction; point the copy
  // at this shadow's own settings.
  vrk::BlobShadowParams params;
  params.record = &engine_;
  params.width = &BlobShadowWidth;
  params.length = &BlobShadowLength;
  SetParams(params);
}

void GameBlobShadow::Process(vrk::Creature* creature, float step) {
  const vrk::Vector3 centre = BlobShadowCentre(creature, &record_);
  SetAnchor(vrk::Vector4(centre.x, centre.y, centre.z, 1.0f), vrk::Vector4(0.0f, 0.0f, 1.0f, 0.0f));
  vrk::BlobShadowController::Process(creature, step);
}

void SetCreatureShadow(vrk::Creature* creature, const ShadowRecord* record) {
  if (creature == nullptr) return;
  const ShadowRecord r = record != nullptr ? DeriveShadowRecord(*record) : ShadowRecord{};
  if (record != nullptr && r.currentKind == ShadowRecord::kProjected) {
    vrk::CreateCreatureShadowTexture(creature, nullptr);
  } else if (record != nullptr && r.currentKind == ShadowRecord::kGroup) {
    vrk::CreateGroupShadowTexture(creature, nullptr);
    vrk::BuildCreatureShadowGroupView(creature);
  } else if (record != nullptr && r.currentKind == ShadowRecord::kBlob) {
    const char* texture = r.texture.raw() != 0 ? r.texture.get() : ShadowRecord::kDefaultTexture;
    creature->SetController(new GameBlobShadow(texture, r));
  } else {
    creature->SetController(nullptr);
  }
}

const vrk::BlobShadowRecord& StandardBlobSettings() {
  static const vrk::BlobShadowRecord settings = MakeStandardSettings();
  return settings;
}

vrk::BlobShadowController* CreateBlobShadow(vrk::Creature* creature) {
  if (creature == nullptr) return nullptr;
  vrk::BlobShadowParams params;
  params.record = &StandardBlobSettings();
  params.width = &BlobShadowWidth;
  params.length = &BlobShadowLength;
  auto* shadow = new vrk::BlobShadowController(ShadowRecord::kDefaultTexture, params);
  creature->SetController(shadow);
  return shadow;
}

vrk::Vector3 BlobShadowCentre(const vrk::Creature* creature, const ShadowRecord* record) {
  return Node(creature, record != nullptr ? record->centreNode : kDefaultCentreNode);
}

float BlobShadowLength(vrk::Creature* creature) {
  const float h = Heading(creature);
  const vrk::Vector3 footA = Node(creature, kFootA), footB = Node(creature, kFootB);
  const vrk::Vector3 between((footA.x + footB.x) * 0.5f, (footA.y + footB.y) * 0.5f, (footA.z + footB.z) * 0.5f);
  const vrk::Vector3 a = Unturn(Sub(footA, footB), h);
  const vrk::Vector3 b = Unturn(Sub(Node(creature, kHead), between), h);
  return std::fabs(a.x) + std::fabs(b.x);
}

float BlobShadowWidth(vrk::Creature* creature) {
  const vrk::Vector3 c = Unturn(Sub(Node(creature, kHandA), Node(creature, kHandB)), Heading(creature));
  return std::fabs(c.y);
}

}  // namespace game
