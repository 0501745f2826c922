// Composite effects (kind 7): an instance that draws nothing itself but
// starts its definition's sub-effects as child instances, each after its own
// delay at its own offset and angles relative to the composite, keeps them
// attached while the composite moves, and ends when they have all ended.
// Each sub-effect names a near and a far effect type; which one starts is
// chosen once, by the camera's distance when the composite starts.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Symbol.h"
#include "foundation/WeakRef.h"
#include "render/effects/EffectInstance.h"

namespace vrk {

class MultiEffect : public EffectInstance {
 public:
  // Moves below these (squared position change, squared change of the angle
  // triple) leave the children where they are.
  static constexpr float kSyncDistance2 = 0.01f;
  static constexpr float kSyncAngle2 = 0.01f;

  enum ChildState : uint32_t { kWaiting = 0, kStarted = 1 };
  struct Child {
    Symbol name;    // the chosen effect type
    WeakRef child;  // the started instance while the composite keeps it
    float delay = 0.0f;  // seconds still to wait
    Vector3 offset{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3 angles;
    uint32_t state = kWaiting;
  };

  // subEffects: the definition's count, which the memory charge covers.
  explicit MultiEffect(int subEffects) : subEffects_(subEffects < 0 ? 0 : subEffects) {}
  // Deletes the children it still keeps.
  ~MultiEffect() override;

  void Stop() override;
  void SetTransform(const Matrix& m, uint32_t key) override;
  void SetPosition(const Vector3& p, uint32_t key) override;
  void SetAngles(float x, float y, float z) override;
  void SetEndPoint(const Vector3& point) override;
  void SetTarget(const Vector3& point) override;
  void SetTargetStrength(float value) override;
  void ReleaseChildren() override;
  void SetHeld(bool held) override;
  void GetSizes(uint32_t& perParticle, uint32_t& fixed) const override;
  void Simulate() override;
  void Draw(PS2RenderDevice* device, bool noAdvance) override;
  bool AllocateParticles(bool reallocate) override;

  int GetChildCount() const { return children_.GetCount(); }
  const Child& GetChild(int i) const { return children_[i]; }
  // The started instance of entry i while the composite keeps it, else null.
  EffectInstance* GetChildInstance(int i) const { return children_[i].child.Get<EffectInstance>(); }

 private:
  void Start(Child& entry);
  void DeleteChildren();
  // The child's world matrix: its local placement, then the composite's.
  Matrix ChildMatrix(const Child& entry) const;
  void Synchronise();
  template <class F>
  void ForEachLive(F&& f);

  int subEffects_;
  Vector3 syncedPosition_{0.0f, 0.0f, 0.0f, 1.0f};
  Vector3 syncedAngles_;
  Array<Child> children_{kMemEffect};
};

}  // namespace vrk
