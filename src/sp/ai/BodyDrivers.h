// Body drivers: a body that does not follow its creature rigidly, simulated
// and written each frame as the world matrix of one skeleton bone through a
// bone-override driver, so that the rest of the model hangs from it. The
// wobble driver bobs a floating body behind its creature on springs (a point
// mass with random impulses and lift); the tracked driver rocks a tank hull
// on four ground contacts as a rigid body and scrolls its treads.
#pragma once
#include <cstdint>

#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"

namespace vrk {
class Creature;
}

namespace sp {

class BoneOverrideDriver;

class BodyDriver : public vrk::CategoryAllocated<BodyDriver> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemAI;
  // The layer the body's bone is held on.
  static constexpr int32_t kLayer = 2;

  BodyDriver(vrk::Creature* owner, int32_t bone) : owner_(owner), bone_(bone) {}
  virtual ~BodyDriver();
  BodyDriver(const BodyDriver&) = delete;
  BodyDriver& operator=(const BodyDriver&) = delete;

  virtual void Update(float dt) = 0;

  vrk::Creature* GetOwner() const { return owner_; }
  int32_t GetBone() const { return bone_; }
  // The bone matrix written last (the identity before the first update).
  const vrk::Matrix& GetBoneMatrix() const { return written_; }

 protected:
  // Makes the bone-override driver for the bone.
  void CreateLayerDriver();
  void WriteBone(const vrk::Matrix& matrix);

  vrk::Creature* owner_;
  int32_t bone_;
  BoneOverrideDriver* layer_ = nullptr;
  vrk::Matrix written_ = vrk::Matrix::kIdentity;
};

// The wobble settings (creature tune data, 36 bytes).
struct WobbleSettings {
  float heightOffset;
  float stiffness;  // per unit mass
  float damping;    // per unit mass
  float impulsePeriod;
  float impulseStrength;  // per unit mass
  float liftFactor;
  float liftLimit;  // per unit mass
  uint32_t effectName;  // name word, 0: none
  int32_t effectNode;
};
static_assert(sizeof(WobbleSettings) == 36);

class WobbleBodyDriver : public BodyDriver {
 public:
  static constexpr float kMass = 100.0f;

  // The settings' effect name, when given, is already checked by the
  // caller (null: none).
  WobbleBodyDriver(vrk::Creature* owner, int32_t bone, const WobbleSettings& settings, const char* effectName);
  ~WobbleBodyDriver() override;
  void Update(float dt) override;

  const vrk::Vector3& GetMassPosition() const { return position_; }
  const vrk::Vector3& GetMassVelocity() const { return velocity_; }
  const vrk::Vector3& GetImpulse() const { return impulse_; }

 private:
  WobbleSettings settings_;
  vrk::Vector3 position_;
  vrk::Vector3 velocity_;
  vrk::Vector3 lastOwner_;
  float impulseTimer_;
  vrk::Vector3 impulse_;
  vrk::WeakRef effect_;
};

class TrackedBodyDriver : public BodyDriver {
 public:
  static constexpr float kMass = 6000.0f;
  static constexpr int32_t kContacts = 4;
  static constexpr float kGravity = 588.0f;

  TrackedBodyDriver(vrk::Creature* owner, int32_t bone);
  void Update(float dt) override;

  const vrk::Matrix& GetBody() const { return body_; }
  const vrk::Vector3& GetVelocity() const { return velocity_; }
  const vrk::Vector3& GetAngularVelocity() const { return angular_; }
  float GetLeftTread() const { return leftTread_; }
  float GetRightTread() const { return rightTread_; }
  const vrk::Matrix& GetInertia() const { return inertia_; }
  // The contact forces of the last update (body z, per contact).
  float GetContactForce(int32_t i) const { return i >= 0 && i < kContacts ? contactForce_[i] : 0.0f; }

 private:
  void Contacts(vrk::Vector3& force, vrk::Vector3& torque);
  void Integrate(float dt, const vrk::Vector3& force, const vrk::Vector3& torque);

  vrk::Matrix body_;
  vrk::Vector3 velocity_;
  vrk::Vector3 angular_;
  vrk::Vector3 lastOwner_;
  vrk::Matrix inertia_ = vrk::Matrix::kIdentity;
  vrk::Matrix inverseInertia_ = vrk::Matrix::kIdentity;
  int32_t steps_ = 0;
  float leftTread_ = 0.0f;
  float rightTread_ = 0.0f;
  vrk::Vector3 probeTops_[kContacts];
  vrk::Vector3 feet_[kContacts];
  float contactForce_[kContacts] = {};
};

}  // namespace sp
