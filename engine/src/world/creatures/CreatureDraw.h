// Drawing creatures through their cell proxies, and their trails.
//
// The world view's cell drawing calls DrawCellCreatures for each visible
// cell; every creature whose proxy is linked into that cell draws once per
// pass number (Creature::Draw: the draw hook or the default draw, with the
// creature's own lighting).
//
// A trail is a fading ribbon behind a creature between two points that
// follow two nodes of its skeleton (a sword swipe, a contrail). It samples
// thirty times a second while the creature is processed, keeps at most 128
// points in a ring and is drawn after the creature's model as one triangle
// strip. A creature's trails form a chain under component key 9.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Vector.h"
#include "world/creatures/Creature.h"

namespace vrk {

class Cell;
class Texture;

// Draws the creatures linked into cell, each at most once for pass (a
// number the caller changes for every view it draws); the number that drew.
int32_t DrawCellCreatures(const Cell* cell, uint32_t pass);

class CreatureTrail : public CreatureComponent {
 public:
  static constexpr uint32_t kMaxPoints = 128;
  static constexpr float kSampleInterval = 1.0f / 30.0f;
  // Points whose larger alpha falls below this are dropped.
  static constexpr float kVisibleAlpha = 0.005f;
  static constexpr uint32_t kModeBlend = 0x42;
  static constexpr uint32_t kModeAdditive = 0x43;
  static constexpr uint32_t kStripFlag = 0x20000;
  // u wraps back into [-kUWrap, kUWrap].
  static constexpr float kUWrap = 12.0f;

  // x, y, z; alpha × 255 in the top byte of colour over the edge's packed
  // 0x00RRGGBB; v; u.
  struct Vertex {
    float x, y, z;
    uint32_t colour;
    float v;
    float u;
    uint32_t unused[2];
  };
  static_assert(sizeof(Vertex) == 32, "a trail vertex is 32 bytes");

  struct Edge {
    int32_t node;      // negative: the creature's position
    Vector4 offset;    // turned by the creature's heading
    uint32_t colour;   // 0x00RRGGBB
    float alpha;       // of a new point
  };

  // Null when memory runs out or capacity is below 2 (a ring of one slot
  // holds no point).
  static CreatureTrail* Create(const Edge& a, const Edge& b, bool additive, float fadeRate, float smoothing,
                               int32_t maxPoints);
  ~CreatureTrail() override;  // and the rest of the chain behind it

  int32_t GetId() const { return id_; }
  uint32_t GetCapacity() const { return capacity_; }
  uint32_t GetRenderMode() const { return renderMode_; }
  // Points in the ring (oldest to newest) and the built vertices.
  uint32_t GetPointCount() const;
  Vector3 GetPoint(int edge, uint32_t i) const;
  float GetAlpha(int edge, uint32_t i) const;
  int32_t GetVertexCount() const { return vertexCount_; }
  const Vertex* GetVertices() const { return vertices_.get(); }
  CreatureTrail* GetNext() const { return next_.get(); }

  // The texture (the caller keeps it alive while the trail uses it), the v
  // of edge B, the u length of the whole trail and the u step per point.
  void SetTexture(Texture* texture, float v, float length, float uStep);

  // Every trail of the chain: samples, fades and rebuilds its vertices at
  // a fixed 30 Hz, catching up at most one sample per call.
  static void Update(CreatureTrail* head, const Creature& creature, float step);
  // Every trail of the chain with at least 3 vertices as one strip.
  static void Draw(const CreatureTrail* head);

 private:
  friend class Creature;
  CreatureTrail() = default;
  void UpdateOne(const Creature& creature);
  void Fade();
  void Sample(const Creature& creature);
  void Smooth();
  void BuildVertices();
  uint32_t Wrap(uint32_t i) const { return i % capacity_; }

  float sampleClock_ = 0.0f;
  int32_t id_ = 0;
  uint32_t capacity_ = 0;
  Edge edges_[2] = {};
  float fadeRate_ = 0.0f;
  uint32_t renderMode_ = kModeBlend;
  uint32_t first_ = 0;
  uint32_t next_slot_ = 0;
  console::Ptr32<Vector3> points_[2];
  console::Ptr32<float> alphas_[2];
  float smoothing_ = 0.0f;
  int32_t vertexCount_ = -1;
  console::Ptr32<Vertex> vertices_;
  Texture* texture_ = nullptr;
  float textureV_ = 0.0f;
  float textureLength_ = 0.0f;
  float uStep_ = 0.0f;
  console::Ptr32<CreatureTrail> next_;
};

}  // namespace vrk
