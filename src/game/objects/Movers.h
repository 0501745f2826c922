// Movers: the physics of one creature. A mover integrates velocity and spin
// under the fixed gravity of 588 units/s², turns the contacts of the last
// move into impulses, impact sounds, surface effects and collision damage,
// and puts its creature to rest when it stops moving. RigidBodyMover turns
// (orientation, spin, inertia of its collision box); PointMover is a point
// mass. The owning behaviour forwards its messages (HandleMessage) and
// steps the mover every tick.
//
// Mover parameters (MoverParameters, 15 words, kept by pointer; the owner
// keeps the record alive): weight, friction, restitution, spin jitter,
// maximum spin, impact sounds {pointer to 12-byte entries, count}, event
// threshold, event kind, point-mover selector, simple-rotation flag,
// keep-rotated-collision flag, inertia scale, wake factor, gravity mode.
#pragma once
#include <cfloat>
#include <cstdint>
#include <vector>

#include "console/core/Address.h"
#include "foundation/Matrix.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk {
class CollisionMaterial;
class Creature;
struct CreatureMessage;
class SoundInst;
class StateReader;
class StateWriter;
struct NodeVelocityQuery;
}  // namespace vrk

namespace game {

inline constexpr float kMoverGravity = 588.0f;
inline constexpr float kMoverLowGravity = 58.8f;

struct MoverImpactSound {
  console::Ptr32<const char> sound;
  float threshold;  // impulse above which the entry may play
  int32_t contactKey;
};
static_assert(sizeof(MoverImpactSound) == 12);

struct MoverParameters {
  float weight;  // mass = weight / 2.2
  float friction;
  float restitution;
  float spinJitter;
  float maximumSpin;  // at most 15 rad/s counts
  console::Ptr32<const MoverImpactSound> impactSounds;
  int32_t impactSoundCount;
  float eventThreshold;  // impulse per unit mass that announces an impact
  int32_t eventKind;     // 0 or 1
  int32_t pointMover;    // read by the owners: build a PointMover
  int32_t simpleRotation;
  int32_t keepRotatedCollision;
  float inertiaScale;
  float wakeFactor;
  int32_t gravityMode;  // 1: low gravity while supported
};
static_assert(sizeof(MoverParameters) == 60);

// Checks a parameter record against where it may reach: the impact sound
// list and its names, and a weight that gives a usable mass (positive and
// finite). The record, or null (reported).
const MoverParameters* CheckMoverParameters(const void* record, const vrk::RecordExtent& extent, const char* reader);

// One contact of the last move, as seen from the mover: the normal points
// from the mover into the partner (a floor below gives z = -1). The partner
// is the creature touched, or none for the world; the material is that of
// the surface touched.
struct MoverContact {
  vrk::Vector3 point;
  vrk::Vector3 normal;
  console::Ptr32<vrk::Creature> partner;
  console::Ptr32<const vrk::CollisionMaterial> material;
};

// The pose after the collision system's move and the contacts of that
// move, handed to ProcessContacts: what the collision step's contact report
// (message 0x30005) tells a mover.
struct MoverContacts {
  vrk::Matrix pose;
  console::Ptr32<const MoverContact> contacts;
  int32_t count = 0;
};

// The mover's view of a contact report: false for a 0x30005 that carries a
// bare matrix. storage keeps the contacts that out points at.
bool MoverContactsOf(const vrk::CreatureMessage& message, std::vector<MoverContact>& storage, MoverContacts& out);

// The diagonal inertia of a box of the sides (maximum - minimum corner):
// mass / 12 x (y² + z², x² + z², x² + y²), times scale, and its inverse.
void BoxInertia(float mass, float scale, const vrk::Vector3& sides, vrk::Matrix& inertia, vrk::Matrix& inverse);

class Mover {
 public:
  Mover(vrk::Creature* creature, const MoverParameters& parameters);
  virtual ~Mover();
  Mover(const Mover&) = delete;
  Mover& operator=(const Mover&) = delete;

  // Integrates one tick.
  virtual void Step(float dt, const vrk::Vector3& force, const vrk::Vector3& torque, bool applyForces,
                    bool noGravity) = 0;
  // An impulse at a world point; a resting mover ignores one weaker than
  // its wake threshold. With remember the source joins the pushers.
  virtual void ApplyImpulse(const vrk::Vector3& impulse, const vrk::Vector3& point, vrk::Creature* source,
                            bool remember) = 0;
  // The contacts of the last move, then the pose the move resolved to.
  virtual void ProcessContacts(const MoverContacts& contacts) = 0;
  // A pose proposed from outside over a time step: taken with the velocity
  // it needs, unless that needs more than 10 x the wake threshold of force;
  // then the mover only wakes.
  virtual void ResolveWith(const vrk::Matrix& pose, const vrk::Vector3& displacement, float step) = 0;
  // This tick's displacement and turn for the collision system; false when
  // the engine should work it out from the creature's matrices.
  virtual bool GetMotion(float frameStep, vrk::Vector3& linear, vrk::Vector3& angular) = 0;
  virtual void SetVelocity(const vrk::Vector3& v) { velocity_ = v; }
  virtual void SetAngularVelocity(const vrk::Vector3& w) = 0;
  const vrk::Vector3& GetVelocity() const { return velocity_; }
  virtual vrk::Vector3 GetWorldAngularVelocity() const = 0;
  virtual vrk::Vector3 GetAngularVelocity() const = 0;
  virtual const vrk::Matrix& GetMatrix() const = 0;
  float GetMass() const { return mass_; }
  virtual const vrk::Matrix& GetInertia() const = 0;
  virtual const vrk::Matrix& GetInverseInertia() const = 0;
  // What partners see of the inverse inertia.
  virtual const vrk::Matrix& GetAnsweredInverseInertia() const { return GetInverseInertia(); }
  bool IsActive() const { return active_; }
  // Becomes active: joins the active movers, tells its creature (0x70074)
  // and has it processed every tick.
  virtual void Start();
  virtual void SetMotionState(const vrk::Matrix& matrix, const vrk::Vector3& velocity,
                              const vrk::Vector3& worldSpin) = 0;
  virtual void SaveState(vrk::StateWriter& writer) const = 0;
  virtual void SetKeepAwake(bool) {}
  // Goes to rest: leaves the active movers and settles its creature.
  void Stop();

  float GetWakeThreshold() const { return wakeThreshold_; }
  vrk::Creature* GetCreature() const { return creature_; }
  const MoverParameters& GetParameters() const { return parameters_; }

  // The messages an owner forwards: impulses (0x30013), the motion query
  // (0x3000E), the physical properties query (0x3000F), a proposed pose
  // (0x70063), start (0x70062), the collision step's motion query (0x30006)
  // and its contact report (0x30005). True when handled; anything else, a
  // 0x30005 with a bare matrix among them, is left to the owner.
  bool HandleMessage(const vrk::CreatureMessage& message);

  // How many movers are active.
  static int GetActiveCount();
  // The movers resting on a creature (the world's pile of debris on it).
  static int GetPileCount(const vrk::Creature* support);

 protected:
  // Comes to rest, or scatters the pile it would rest on when that pile
  // holds three or more already.
  void GoToRest();
  // Plays the impact of a contact with impulse j (sound, surface contact
  // effects, and the impact event above the event threshold).
  void PlayImpact(const MoverContact& contact, float j);
  bool IsPusher(const vrk::Creature* creature) const;
  void RememberPusher(vrk::Creature* creature);
  void ClearPushers() { pushers_.clear(); }
  // The partner's velocity at a point (0 without an answer).
  static vrk::Vector3 PartnerVelocity(vrk::Creature* partner, const vrk::Vector3& point);
  // Calls the collision impact damage of the contact.
  void Damage(const MoverContact& contact, float closingSpeed);
  // What a contact partner answers of its body; one that does not answer is
  // immovable.
  struct PartnerBody {
    float mass = FLT_MAX;
    const vrk::Matrix* frame = &vrk::Matrix::kIdentity;
    const vrk::Matrix* inverse = &vrk::Matrix::kZero;
  };
  static PartnerBody AskPartner(vrk::Creature* partner);
  // The partner takes the opposite of the impulse, remembering the mover.
  void PushPartner(vrk::Creature* partner, const vrk::Vector3& j, const vrk::Vector3& point);
  float MaximumSpin() const;
  bool AnswerCollisionMotion(vrk::NodeVelocityQuery* query);
  // Enters the creature's collision into the world at its position without
  // its turn, the creature keeping its turn; the step then sweeps it by
  // translation only, so it stays so until it is placed again.
  void RegisterCollisionUnrotated();
  // How a pose reaches the creature: swept by the next collision step, as
  // the collision step resolved it, or as a jump.
  enum class Placement { kSweep, kAfterStep, kJump };
  // Puts the creature at the pose. Its collision jumps with it, except that
  // a mover with unrotated collision leaves the moving parts where the step
  // put them after a step, and enters a jump unrotated.
  void PlaceCreature(const vrk::Vector4& position, const vrk::Vector4& orientation, Placement placement);

  vrk::Creature* creature_;
  const MoverParameters& parameters_;
  bool unrotatedCollision_ = false;
  vrk::Vector3 velocity_;
  float mass_ = 1.0f;
  float wakeThreshold_ = 0.0f;
  bool active_ = false;
  std::vector<vrk::SoundInst*> sounds_;
  std::vector<vrk::WeakRef> pushers_;
  std::vector<vrk::WeakRef> touching_;
};

class RigidBodyMover : public Mover {
 public:
  // copyToCreature: each pose change is copied to the creature. The reader
  // (may be null) gives active, velocity and spin of a saved state.
  RigidBodyMover(vrk::Creature* creature, const MoverParameters& parameters, vrk::StateReader* reader,
                 bool copyToCreature);

  void Step(float dt, const vrk::Vector3& force, const vrk::Vector3& torque, bool applyForces,
            bool noGravity) override;
  void ApplyImpulse(const vrk::Vector3& impulse, const vrk::Vector3& point, vrk::Creature* source,
                    bool remember) override;
  void ProcessContacts(const MoverContacts& contacts) override;
  void ResolveWith(const vrk::Matrix& pose, const vrk::Vector3& displacement, float step) override;
  bool GetMotion(float frameStep, vrk::Vector3& linear, vrk::Vector3& angular) override;
  void SetAngularVelocity(const vrk::Vector3& w) override { spin_ = w; }
  vrk::Vector3 GetWorldAngularVelocity() const override;
  vrk::Vector3 GetAngularVelocity() const override { return spin_; }
  const vrk::Matrix& GetMatrix() const override { return matrix_; }
  const vrk::Matrix& GetInertia() const override { return inertia_; }
  const vrk::Matrix& GetInverseInertia() const override { return inverseInertia_; }
  void SetMotionState(const vrk::Matrix& matrix, const vrk::Vector3& velocity, const vrk::Vector3& worldSpin) override;
  void SaveState(vrk::StateWriter& writer) const override;
  // Starting always begins a new quiet time.
  void Start() override;

  bool IsSupported() const { return supported_; }
  float GetSmallestExtent() const { return smallest_; }
  float GetLargestExtent() const { return largest_; }

 private:
  // A contact as the impulse sees it: the point, the lever arm, the normal
  // out of the partner, the relative velocity and its normal part.
  struct ContactFrame {
    vrk::Vector3 point, r, n, relative;
    float vn = 0.0f;
    PartnerBody partner;
  };
  void ProcessContact(const MoverContact& contact);
  // Takes the pose the collision step left the body in (its position alone
  // with simple rotation).
  void AdoptPose(const vrk::Matrix& pose);
  // The normal part with its bounce, the sliding part within friction and
  // the random kick of a hard bounce.
  vrk::Vector3 ContactImpulse(const ContactFrame& f) const;
  // After a second contact point soon after the first.
  void SplitSpin(const vrk::Vector3& point, const vrk::Vector3& r);
  // The rest test at the start of a step; true when it put the body to rest.
  bool RestTest(float dt);
  // Whether the contact points of the last move hold the centre up.
  bool ComputeSupported() const;
  void Rotate(float dt);
  // With sweep the collision step sweeps the creature's move.
  void CopyToCreature(Placement placement = Placement::kAfterStep);
  vrk::Vector3 BodyToWorld(const vrk::Vector3& v) const;
  vrk::Vector3 WorldToBody(const vrk::Vector3& v) const;
  // Adds an impulse at lever arm r (world) to velocity and spin.
  void AddImpulse(const vrk::Vector3& j, const vrk::Vector3& r);
  void ClampSpeeds();
  vrk::Vector3 Position() const;

  vrk::Matrix matrix_;
  vrk::Vector3 spin_;  // body axes
  vrk::Matrix inertia_;
  vrk::Matrix inverseInertia_;
  bool copyToCreature_;
  float largest_ = 200.0f;
  float smallest_ = 200.0f;
  int32_t stepsSinceContact_ = 1000000;
  vrk::Vector3 referencePosition_;
  vrk::Vector3 referenceAngles_;
  float restTimer_ = 0.0f;
  int32_t moveQueries_ = 0;
  int32_t rotationUpdates_ = 0;
  bool supported_ = false;
  std::vector<vrk::Vector3> supportPoints_;
  vrk::Vector3 lastContactPoint_;
};

class PointMover : public Mover {
 public:
  PointMover(vrk::Creature* creature, const MoverParameters& parameters);

  void Step(float dt, const vrk::Vector3& force, const vrk::Vector3& torque, bool applyForces,
            bool noGravity) override;
  void ApplyImpulse(const vrk::Vector3& impulse, const vrk::Vector3& point, vrk::Creature* source,
                    bool remember) override;
  void ProcessContacts(const MoverContacts& contacts) override;
  void ResolveWith(const vrk::Matrix& pose, const vrk::Vector3& displacement, float step) override;
  bool GetMotion(float frameStep, vrk::Vector3& linear, vrk::Vector3& angular) override;
  void SetAngularVelocity(const vrk::Vector3&) override {}
  vrk::Vector3 GetWorldAngularVelocity() const override { return vrk::Vector3(); }
  vrk::Vector3 GetAngularVelocity() const override { return vrk::Vector3(); }
  const vrk::Matrix& GetMatrix() const override;
  const vrk::Matrix& GetInertia() const override { return vrk::Matrix::kIdentity; }
  const vrk::Matrix& GetInverseInertia() const override { return vrk::Matrix::kIdentity; }
  const vrk::Matrix& GetAnsweredInverseInertia() const override;
  void Start() override;
  void SetMotionState(const vrk::Matrix& matrix, const vrk::Vector3& velocity, const vrk::Vector3& worldSpin) override;
  void SaveState(vrk::StateWriter&) const override {}
  void SetKeepAwake(bool keep) override { keepAwake_ = keep; }

 private:
  void ProcessContact(const MoverContact& contact);
  vrk::Vector3 spin_{0.0f, 10.0f, 0.0f};  // Euler spin, never changed
  mutable vrk::Matrix matrix_;            // the creature's, built when asked
  vrk::Vector3 referencePosition_;
  float restTimer_ = 0.0f;
  bool groundContact_ = false;
  bool keepAwake_ = false;
};

}  // namespace game
