// Creature shadows chosen in a game object's tune data: none, a blob (a
// soft texture on the ground stretched to the creature's stance) or a
// projected shadow rendered from the creature's model. The shadow becomes
// the creature's controller.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Vector.h"
#include "world/creatures/CreatureShadow.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk {
class Creature;
}

namespace game {

// The shadow record inside a game object's tune data (88 bytes); the
// set-up fills the derived values of its own copy.
struct ShadowRecord {
  static constexpr int32_t kBlob = 3;
  static constexpr int32_t kProjected = 4;
  // The projected shadow of the creature's model and of further model-set
  // instances (the creature's attachments), rendered together.
  static constexpr int32_t kGroup = 5;
  static constexpr const char* kDefaultTexture = "effects/shadows/shadow1";

  int32_t reserved0;
  int32_t requestedKind;  // 4: 3 blob, 4 projected, else none
  int32_t reserved8;
  int32_t currentKind;    // 12
  // From here on the blob's callbacks read the record.
  console::Ptr32<const char> texture;  // 16: null means kDefaultTexture
  float radius;                        // 20
  float radiusSquared;                 // 24 (derived)
  float fadeStart;                     // 28: a fraction
  float fadeFactor;                    // 32 (derived): 1 / (1 - fadeStart)
  // The blob's settings that the engine's blob shadow reads from the
  // record besides the radius: its opacity and the heights over which it
  // fades and shrinks, its size (base plus factor times the creature's
  // stance, in hundredths of the shadow model), and how far it may move,
  // fade, shrink or turn before it is placed again.
  float opacity;                       // 36
  float sizeHeightScale;               // 40
  float angle;                         // 44: degrees
  float angleCosine;                   // 48 (derived)
  float opacityHeightScale;            // 52
  float widthBase;                     // 56
  float widthFactor;                   // 60
  float lengthBase;                    // 64
  float lengthFactor;                  // 68
  float opacityTolerance;              // 72
  float sizeTolerance;                 // 76
  float headingTolerance;              // 80: degrees
  int32_t centreNode;                  // 84
};
static_assert(sizeof(ShadowRecord) == 88);

// The record at p when it and its texture name lie in the extent; null
// (reported) otherwise.
const ShadowRecord* CheckShadowRecord(const void* p, const vrk::RecordExtent& extent);

// The current kind and the three derived values of a copy of the record. A
// fade start of 1 gives the largest float rather than a division by zero.
ShadowRecord DeriveShadowRecord(const ShadowRecord& record);

// The game's blob shadow: the engine's blob shadow placed at the record's
// centre node and stretched to the creature's stance. It keeps its copy of
// the record.
class GameBlobShadow : public vrk::BlobShadowController {
 public:
  GameBlobShadow(const char* texture, const ShadowRecord& record);
  const char* GetTexture() const { return texture_; }
  const ShadowRecord& GetRecord() const { return record_; }
  const vrk::BlobShadowRecord& GetEngineRecord() const { return engine_; }
  // Anchors the shadow under the centre node, then the engine's step.
  void Process(vrk::Creature* creature, float step) override;

 private:
  const char* texture_;
  ShadowRecord record_;
  vrk::BlobShadowRecord engine_;
};

// Gives the creature the shadow its record asks for: kind 4 a projected
// shadow, kind 5 the projected shadow of a group (at first the creature's
// own model; its view is built at once), kind 3 a blob, any other kind (or
// no record) none. The controller slot mirrors the choice in the
// creature's state.
void SetCreatureShadow(vrk::Creature* creature, const ShadowRecord* record);

// The blob settings of a creature without a shadow record: the default
// shadow model at full strength at any distance, fading and shrinking
// over 100 units of height, sized by the creature's stance.
const vrk::BlobShadowRecord& StandardBlobSettings();
// Gives the creature a blob of the default shadow model with the standard
// settings; its owner keeps the anchor up to date (SetAnchor).
vrk::BlobShadowController* CreateBlobShadow(vrk::Creature* creature);

// The blob's callbacks: its centre (the record's centre node, node 2
// without a record), its extent along the heading and across it.
vrk::Vector3 BlobShadowCentre(const vrk::Creature* creature, const ShadowRecord* record);
float BlobShadowLength(vrk::Creature* creature);
float BlobShadowWidth(vrk::Creature* creature);

}  // namespace game
