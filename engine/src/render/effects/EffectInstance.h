// Effect instances: one running copy of an effect type at a place in the
// world. The base holds the placement, the emission timers and the life-cycle
// flags the effect manager drives; the emitter classes own the particles.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Vector.h"
#include "render/effects/EffectFactory.h"

class PS2RenderDevice;

namespace vrk {

class RenderInstance;

class EffectInstance : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemEffect;

  // Unfiles the instance and undoes its memory charge.
  ~EffectInstance() override;

  // Ends emission; immortal particles (or no factory) end the instance at
  // the next update.
  virtual void Stop();
  // Position from the matrix's translation row, angles from its rotation;
  // then re-filed when it moved far enough.
  virtual void SetTransform(const Matrix& m, uint32_t key);
  virtual void SetPosition(const Vector3& p, uint32_t key);
  // Beams only: aims the beam's end at the point.
  virtual void SetEndPoint(const Vector3&) {}
  // Animated sprites only: the attractor's target point and its strength.
  virtual void SetTarget(const Vector3&) {}
  virtual void SetTargetStrength(float) {}
  // A new instance of the same factory here, placed as an ephemeral effect.
  EffectInstance* Respawn();
  // Composites only: lets go of the children without deleting them.
  virtual void ReleaseChildren() {}
  virtual void SetHeld(bool held) { held_ = held; }
  virtual void SetAngles(float x, float y, float z);
  // Bytes per particle slot and fixed bytes of the object, charged against
  // the manager's particle budget.
  virtual void GetSizes(uint32_t& perParticle, uint32_t& fixed) const = 0;
  // The emission step, run by the manager's update.
  virtual void Simulate() = 0;
  // Takes the factory and starts emitting; false when the factory is null,
  // its drawables are not loaded or the particles cannot be allocated.
  virtual bool Init(EffectFactory* factory, const Vector3& position, const Vector3& angles);
  // Advances the particles by the pending time (not with noAdvance) and
  // draws them.
  virtual void Draw(PS2RenderDevice* device, bool noAdvance) = 0;
  virtual bool AllocateParticles(bool reallocate) = 0;

  // Switching updating on restarts the pending time.
  void SetUpdating(bool updating);

  EffectFactory* GetFactory() const { return factory_.Get(); }
  const Vector3& GetPosition() const { return position_; }
  const Vector3& GetAngles() const { return angles_; }
  // The placement as a matrix: rotation of the angles, translation the position.
  void GetPlacementMatrix(Matrix& out) const;
  const Vector4& GetLightColour() const { return lightColour_; }
  float GetPendingTime() const { return pendingTime_; }
  uint32_t GetCharge() const { return charge_; }
  bool IsDead() const { return dead_; }
  bool IsHeld() const { return held_; }
  bool IsUpdating() const { return updating_; }
  bool IsEmissionFinished() const { return emissionFinished_; }
  bool IsMarkedForDeletion() const { return deleteMe_; }
  int GetPlacementCount() const { return placements_.GetCount(); }
  uint32_t GetPlacementKey(int i) const { return placements_[i].key; }

 protected:
  EffectInstance() = default;
  // The drawables the kind needs are loaded.
  bool DrawablesLoaded(const EffectFactory& factory) const;
  // The emission timers shared by every emitter: false when no event is due
  // (or emission has finished).
  bool EventDue();
  // After an event: a burst finishes, others wait a drawn interval.
  void EndEvent();
  // Dead when emission has finished and nothing was alive in a draw.
  void EndIfEmpty(bool anyAlive);

  RefPtr<EffectFactory> factory_;
  Vector3 position_{0.0f, 0.0f, 0.0f, 1.0f};
  Vector3 angles_;
  uint32_t birthsLeft_ = 0;
  float nextEmission_ = 0.0f;
  float emitTimeLeft_ = 0.0f;
  bool dead_ = false;
  uint32_t nextSlot_ = 0;
  Vector4 lightColour_{1.0f, 1.0f, 1.0f, 1.0f};
  float pendingTime_ = 0.0f;
  bool updating_ = false;
  bool emissionFinished_ = false;
  bool held_ = false;
  bool deleteMe_ = false;

 private:
  friend class EffectManager;
  struct Placement {
    uint32_t key = 0;
  };

  bool queued_ = false;
  Vector3 lastPlacedPosition_{0.0f, 0.0f, 0.0f, 1.0f};
  bool advanced_ = false;
  uint32_t lastDrawnFrame_ = 0xFFFFFFFFu;
  uint32_t metInUpdate_ = 0;
  Array<Placement> placements_{kMemEffect};
  uint32_t charge_ = 0;
};

// The particle emitters of kinds 0 to 5: sprites, sprites with separate
// sizes, animated sprites, models, aligned models and quads.
class ParticleEmitter : public EffectInstance {
 public:
  static constexpr MemCategory kRingCategory = kMemEffectInst;
  // Age a particle takes after its first draw.
  static constexpr float kFirstAge = 0.01666f;

  struct Particle {
    Vector3 position;
    Vector3 velocity;
    float spin, spinRate;
    float sizeX[EffectFactory::kMaxKeys];
    float sizeY[EffectFactory::kMaxKeys];
    float ratioX, ratioY, textureTime;
    float age, life;
    int32_t key;
    uint8_t alive;
    // The key-interpolated look: colour (0 to 1, before the light colour),
    // width and height (kind 0 and the model kinds: one size in both).
    float colour[4];
    float width, height;
    // Model kinds: the slot's render instance, made once with the ring.
    RenderInstance* model;
  };

  explicit ParticleEmitter(uint32_t kind) : kind_(kind) {}
  ~ParticleEmitter() override;

  void GetSizes(uint32_t& perParticle, uint32_t& fixed) const override;
  void Simulate() override;
  void Draw(PS2RenderDevice* device, bool noAdvance) override;
  bool AllocateParticles(bool reallocate) override;
  void SetTarget(const Vector3& point) override;
  void SetTargetStrength(float value) override;

  uint32_t GetKind() const { return kind_; }
  int GetSlotCount() const { return slots_; }
  const Particle& GetParticle(int i) const { return ring_[i]; }
  int CountAlive() const;
  float GetFloorHeight() const { return floor_; }

 private:
  void FreeRing();
  bool MakeModelInstances();
  void Emit(const Matrix& rotation, uint32_t k, uint32_t n, Particle& p);
  void Move(Particle& p, float t);
  void Interpolate(Particle& p) const;
  // The draws of the kinds (ParticleDraw.cpp): advance and output the alive
  // particles up to the kind's limit; give the number output.
  int DrawSprites(PS2RenderDevice* device, bool noAdvance);
  int DrawModels(bool noAdvance);
  int DrawQuads(PS2RenderDevice* device, bool noAdvance);
  // Advances one alive particle unless noAdvance; true when it still lives.
  bool Advance(Particle& p, bool noAdvance);
  bool HitsHeightMap(Particle& p);
  void InstanceBox(Vector3& outMin, Vector3& outMax) const;

  uint32_t kind_;
  Particle* ring_ = nullptr;
  int slots_ = 0;
  float floor_ = 0.0f;
  Vector3 attractor_;
  Vector3 target_;
  float targetStrength_ = 0.0f;
  bool targetSet_ = false;
  Vector3 boxMin_, boxMax_;
};

// The beam emitter (kind 6): every event draws one jittered path from the
// emitter to its end point as a row of points, stored relative to the
// emitter.
class BeamEmitter : public EffectInstance {
 public:
  static constexpr MemCategory kRingCategory = kMemEffectInst;

  struct Point {
    Vector3 point;
    Vector3 drift;
    float age, life;
    uint8_t alive;
  };

  ~BeamEmitter() override;

  void GetSizes(uint32_t& perParticle, uint32_t& fixed) const override;
  void Simulate() override;
  void Draw(PS2RenderDevice* device, bool noAdvance) override;
  bool AllocateParticles(bool reallocate) override;
  // The new end is the point relative to the emitter (or, for an end given
  // in emitter space, the point turned by the emitter's angles); the living
  // points turn and stretch with it.
  void SetEndPoint(const Vector3& point) override;

  int GetSlotCount() const { return slots_; }
  const Point& GetPoint(int i) const { return ring_[i]; }
  const Vector3& GetEndPoint() const { return end_; }
  int CountAlive() const;

 private:
  void FreeRing();
  void DrawPath();
  // Ages the points in ring order, up to the drawing limit; gives the number
  // alive and writes their slots in order to `alive`.
  int AdvancePoints(bool noAdvance, int* alive, int capacity);

  Point* ring_ = nullptr;
  int slots_ = 0;
  Vector3 end_;
  bool endIsLocal_ = false;
};

}  // namespace vrk
