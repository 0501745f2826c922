#include "game/objects/Movers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "collision/CollisionModel.h"
#include "collision/CollisionRegistration.h"
#include "collision/WorldSweep.h"
#include "foundation/DebugOutput.h"
#include "foundation/Random.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/ContactReport.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/objects/GameSurfaces.h"
#include "game/objects/ImpactDamage.h"
#include "game/objects/MoverMessages.h"
#include "vrkSound/SoundInstance.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureSound.h"
#include "world/creatures/StateStream.h"

namespace game {

namespace {

using vrk::Matrix;
using vrk::Vector3;

constexpr float kMassPerWeight = 0.45454544f;
constexpr float kSpinLimit = 15.0f;
constexpr float kSpeedLimit = 10000.0f;
constexpr float kSmallTurn = 0.17453294f;  // 10 degrees: below it the first-order update
constexpr int32_t kOrthonormaliseEvery = 11;
constexpr float kRestDistance = 3.0f;
constexpr float kRestTurn = 0.1f;
constexpr float kRestTime = 2.0f;
constexpr float kPi = 3.14159265f;
constexpr int kPileScatterCount = 3;
constexpr int32_t kMsgScatter = 0x3000B;
constexpr int32_t kImpactEventCategory = 8;

Vector3 Add(const Vector3& a, const Vector3& b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vector3 Sub(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vector3 Scale(const Vector3& a, float s) { return Vector3(a.x * s, a.y * s, a.z * s); }
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Cross(const Vector3& a, const Vector3& b) {
  return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float Length(const Vector3& a) { return std::sqrt(Dot(a, a)); }
// v scaled down to the limit when longer.
Vector3 Limited(const Vector3& v, float limit) {
  const float length = Length(v);
  return length > limit && length > 0.0f ? Scale(v, limit / length) : v;
}
Vector3 ToVector3(const vrk::Vector4& v) { return Vector3(v.x, v.y, v.z); }
vrk::Vector4 ToPoint(const Vector3& v) { return vrk::Vector4(v.x, v.y, v.z, 1.0f); }
Vector3 Row(const Matrix& m, int r) { return Vector3(m.m[r][0], m.m[r][1], m.m[r][2]); }
void SetRow(Matrix& m, int r, const Vector3& v) {
  m.m[r][0] = v.x;
  m.m[r][1] = v.y;
  m.m[r][2] = v.z;
}
// An angle wrapped into (-pi, pi].
float Wrapped(float a) {
  while (a > kPi) a -= 2.0f * kPi;
  while (a <= -kPi) a += 2.0f * kPi;
  return a;
}

// v rotated about the unit axis by angle (Rodrigues).
Vector3 RotatedAbout(const Vector3& v, const Vector3& axis, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return Add(Add(Scale(v, c), Scale(Cross(axis, v), s)), Scale(axis, Dot(axis, v) * (1.0f - c)));
}

// ---- the lists movers share: the active movers and the piles of resting
// debris by the creature they rest on ----

std::vector<Mover*>& ActiveMovers() {
  static std::vector<Mover*> movers;
  return movers;
}

struct Pile {
  vrk::WeakRef support;
  std::vector<vrk::WeakRef> members;
};

std::vector<Pile>& Piles() {
  static std::vector<Pile> piles;
  return piles;
}

// The pile on the support, dropping members and piles whose creatures died.
Pile* FindPile(const vrk::Creature* support, bool create) {
  std::vector<Pile>& piles = Piles();
  std::erase_if(piles, [](Pile& p) {
    std::erase_if(p.members, [](const vrk::WeakRef& r) { return r.GetRaw() == nullptr; });
    return p.support.GetRaw() == nullptr || p.members.empty();
  });
  for (Pile& p : piles) {
    if (p.support.Get<vrk::Creature>() == support) return &p;
  }
  if (!create || support == nullptr) return nullptr;
  piles.push_back(Pile{const_cast<vrk::Creature*>(support)->GetWeakRef(), {}});
  return &piles.back();
}

void LeavePiles(const vrk::Creature* creature) {
  for (Pile& p : Piles()) {
    std::erase_if(p.members, [creature](const vrk::WeakRef& r) { return r.GetRaw() == creature; });
  }
}

// Every member of the pile is woken and thrown up and about.
void Scatter(Pile& pile) {
  std::vector<vrk::WeakRef> members = pile.members;
  pile.members.clear();
  for (const vrk::WeakRef& ref : members) {
    vrk::Creature* member = ref.Get<vrk::Creature>();
    if (member == nullptr) continue;
    member->SendMessage(vrk::CreatureMessage(kMsgScatter, 0, nullptr));
    PhysicalPropertiesQuery query;
    if (!SendGameMessage(member, query)) continue;
    Vector3 random;
    vrk::RandomVector(random, -1.0f, 1.0f);
    ImpulseMessage impulse;
    const Vector3 j = Scale(Add(random, Vector3(0, 0, 1)), query.mass * 200.0f);
    impulse.impulse = vrk::Vector4(j.x, j.y, j.z, 0.0f);
    impulse.point = member->GetPosition();
    SendGameMessage(member, impulse);
  }
}

// The box of the creature's collision model, or 200 units on each side.
void MeasureBox(vrk::Creature* creature, Vector3& sides) {
  sides = Vector3(200.0f, 200.0f, 200.0f);
  const vrk::CollisionInstance* instance = creature != nullptr ? creature->GetFirstInstance() : nullptr;
  if (instance == nullptr || instance->GetModelPart() == nullptr) return;
  Vector3 lo, hi;
  vrk::GetCollisionModelExtents(lo, hi, instance->GetModelPart());
  sides = Sub(hi, lo);
}

// The partner's inverse inertia applied in world axes (through its matrix).
Vector3 ApplyInverse(const Matrix& inverse, const Matrix& frame, const Vector3& world) {
  const Vector3 body(Dot(world, Row(frame, 0)), Dot(world, Row(frame, 1)), Dot(world, Row(frame, 2)));
  Vector3 turned;
  Matrix::RotateVector(turned, inverse, body);
  return Add(Add(Scale(Row(frame, 0), turned.x), Scale(Row(frame, 1), turned.y)), Scale(Row(frame, 2), turned.z));
}

// The mass a body shows at a point along a direction.
float EffectiveMass(float mass, const Matrix& inverse, const Matrix& frame, const Vector3& r, const Vector3& d) {
  if (!(mass < FLT_MAX)) return FLT_MAX;
  const float k = 1.0f / mass + Dot(d, Cross(ApplyInverse(inverse, frame, Cross(r, d)), r));
  return k > 0.0f ? 1.0f / k : FLT_MAX;
}

float Reduced(float m1, float m2) {
  if (!(m2 < FLT_MAX)) return m1;
  if (!(m1 < FLT_MAX)) return m2;
  return m1 * m2 / (m1 + m2);
}

}  // namespace

// ---- parameters and inertia ----

const MoverParameters* CheckMoverParameters(const void* record, const vrk::RecordExtent& extent, const char* reader) {
  const auto* p = vrk::CheckedRecord<MoverParameters>(record, extent, reader);
  if (p == nullptr) {
    if (record == nullptr) vrk::ReportError("%s: no mover parameters\n", reader);
    return nullptr;
  }
  if (!(p->weight > 0.0f) || !std::isfinite(p->weight)) {
    vrk::ReportError("%s: a mover weight of %g gives no mass\n", reader, static_cast<double>(p->weight));
    return nullptr;
  }
  if (p->impactSoundCount < 0) {
    vrk::ReportError("%s: impact sound count %d is negative\n", reader, p->impactSoundCount);
    return nullptr;
  }
  if (p->impactSoundCount == 0) return p;
  const MoverImpactSound* sounds =
      vrk::CheckedRecords(p->impactSounds, p->impactSoundCount, extent, reader, "impact sounds");
  if (sounds == nullptr) return nullptr;
  for (int32_t i = 0; i < p->impactSoundCount; ++i) {
    if (sounds[i].sound.raw() != 0 && vrk::CheckedText(sounds[i].sound, extent, reader) == nullptr) return nullptr;
  }
  return p;
}

void BoxInertia(float mass, float scale, const Vector3& sides, Matrix& inertia, Matrix& inverse) {
  const float x2 = sides.x * sides.x, y2 = sides.y * sides.y, z2 = sides.z * sides.z;
  const float k = mass / 12.0f * scale;
  Matrix::SetScale(inertia, Vector3(k * (y2 + z2), k * (x2 + z2), k * (x2 + y2)));
  Matrix::Inverse(inertia, inverse);
}

// ---- the shared part ----

Mover::Mover(vrk::Creature* creature, const MoverParameters& parameters)
    : creature_(creature), parameters_(parameters), mass_(parameters.weight * kMassPerWeight) {
  sounds_.assign(static_cast<size_t>(std::max(parameters.impactSoundCount, 0)), nullptr);
  if (creature_ != nullptr) {
    const uint32_t before = creature_->GetStateWord();
    creature_->SetFlagWordBits(uint64_t{vrk::Creature::kAnswersNodeVelocity} << 32);
    creature_->UpdateProcessLists(before, creature_->GetStateWord());
  }
}

Mover::~Mover() {
  if (creature_ != nullptr) {
    const uint32_t before = creature_->GetStateWord();
    creature_->ClearFlagWordBits(uint64_t{vrk::Creature::kAnswersNodeVelocity} << 32);
    creature_->UpdateProcessLists(before, creature_->GetStateWord());
    LeavePiles(creature_);
  }
  std::erase(ActiveMovers(), this);
  for (vrk::SoundInst*& slot : sounds_) vrk::ReleaseSoundHandle(&slot);
}

void Mover::RegisterCollisionUnrotated() {
  unrotatedCollision_ = true;
  if (creature_ == nullptr) return;
  const Matrix full = creature_->GetMatrixOrDefault();
  Matrix flat = Matrix::kIdentity;
  SetRow(flat, 3, Row(full, 3));
  vrk::DisableObjectCollision(creature_);
  // The entity's own placement: the creature's would move the collision
  // with it.
  creature_->vrk::PhysAnimEntity::SetMatrix(flat);
  vrk::EnableObjectCollision(creature_);
  creature_->vrk::PhysAnimEntity::SetMatrix(full);
}

void Mover::PlaceCreature(const vrk::Vector4& position, const vrk::Vector4& orientation, Placement placement) {
  if (creature_ == nullptr) return;
  const bool sweep =
      placement == Placement::kSweep || (unrotatedCollision_ && placement == Placement::kAfterStep);
  if (sweep) {
    creature_->SweepToPositionOrientation(position, orientation);
  } else {
    creature_->SetPositionOrientation(position, orientation);
  }
  if (unrotatedCollision_ && placement == Placement::kJump) RegisterCollisionUnrotated();
}

int Mover::GetActiveCount() { return static_cast<int>(ActiveMovers().size()); }

int Mover::GetPileCount(const vrk::Creature* support) {
  const Pile* pile = FindPile(support, false);
  return pile != nullptr ? static_cast<int>(pile->members.size()) : 0;
}

float Mover::MaximumSpin() const { return std::min(parameters_.maximumSpin, kSpinLimit); }

void Mover::Start() {
  if (active_) return;
  active_ = true;
  ActiveMovers().push_back(this);
  if (creature_ == nullptr) return;
  LeavePiles(creature_);
  RestNotice notice;
  SendGameMessage(creature_, notice);
  creature_->EnableMessageHook(vrk::Symbol("process_msg"));
}

void Mover::Stop() {
  if (!active_) return;
  active_ = false;
  std::erase(ActiveMovers(), this);
  if (creature_ != nullptr) creature_->DisableMessageHook(vrk::Symbol("process_msg"));
}

void Mover::GoToRest() {
  vrk::Creature* support = !touching_.empty() ? touching_.front().Get<vrk::Creature>() : nullptr;
  if (active_ && support != nullptr && creature_ != nullptr) {
    Pile* pile = FindPile(support, true);
    if (static_cast<int>(pile->members.size()) >= kPileScatterCount) {
      pile->members.push_back(creature_->GetWeakRef());
      Scatter(*pile);
      return;
    }
    pile->members.push_back(creature_->GetWeakRef());
  }
  Stop();
}

bool Mover::IsPusher(const vrk::Creature* creature) const {
  return std::any_of(pushers_.begin(), pushers_.end(),
                     [creature](const vrk::WeakRef& r) { return r.GetRaw() != nullptr && r.GetRaw() == creature; });
}

void Mover::RememberPusher(vrk::Creature* creature) {
  if (creature != nullptr && !IsPusher(creature)) pushers_.push_back(creature->GetWeakRef());
}

Vector3 Mover::PartnerVelocity(vrk::Creature* partner, const Vector3& point) {
  if (partner == nullptr) return Vector3();
  vrk::MotionQueryPayload motion;
  if (!partner->SendMessage(vrk::CreatureMessage(vrk::kMsgMotionQuery, 0, &motion))) return Vector3();
  const Vector3 r = Sub(point, ToVector3(motion.position));
  return Add(ToVector3(motion.linearVelocity), Cross(ToVector3(motion.angularVelocity), r));
}

Mover::PartnerBody Mover::AskPartner(vrk::Creature* partner) {
  PartnerBody body;
  PhysicalPropertiesQuery query;
  if (partner == nullptr || !SendGameMessage(partner, query)) return body;
  body.mass = query.mass;
  if (query.matrix.get() != nullptr) body.frame = query.matrix.get();
  if (query.inverseInertia.get() != nullptr) body.inverse = query.inverseInertia.get();
  return body;
}

void Mover::PushPartner(vrk::Creature* partner, const Vector3& j, const Vector3& point) {
  if (partner == nullptr) return;
  ImpulseMessage push;
  push.impulse = vrk::Vector4(-j.x, -j.y, -j.z, 0.0f);
  push.point = ToPoint(point);
  push.source = creature_;
  push.remember = 1;
  SendGameMessage(partner, push);
}

void Mover::Damage(const MoverContact& contact, float closingSpeed) {
  CollisionImpactDamage(creature_, contact.partner.get(), contact.point, closingSpeed);
}

void Mover::PlayImpact(const MoverContact& contact, float j) {
  const bool playing = std::any_of(sounds_.begin(), sounds_.end(), [](vrk::SoundInst* s) { return s && s->IsPlaying(); });
  if (!playing && parameters_.impactSoundCount > 0) {
    const MoverImpactSound* entries = parameters_.impactSounds.get();
    int32_t chosen = -1;
    for (int32_t i = 0; i < parameters_.impactSoundCount; ++i) {
      if (entries[i].threshold < j && (chosen < 0 || entries[i].threshold > entries[chosen].threshold)) chosen = i;
    }
    if (chosen >= 0) {
      const vrk::Vector4 at = ToPoint(contact.point);
      if (const char* name = entries[chosen].sound.get()) vrk::PlaySoundWithHandle(name, &sounds_[chosen], &at);
      vrk::CollisionSummary summary;
      summary.material = contact.material;
      const int surface = GameSurfaceDatabase::FindSurface(summary);
      SurfaceEffects::PlayContactAt(SurfaceEffects::StartContactEffects(surface, entries[chosen].contactKey),
                                    contact.point, contact.normal, creature_, true);
    }
  }
  if (j / mass_ > parameters_.eventThreshold && (parameters_.eventKind == 0 || parameters_.eventKind == 1)) {
    GameEvent event;
    if (creature_ != nullptr) event.creature = creature_->GetWeakRef();
    event.position = ToPoint(contact.point);
    event.category = kImpactEventCategory;
    event.kind = parameters_.eventKind == 0 ? 28 : 29;
    BroadcastGroups::SendToGroup4(vrk::CreatureMessage(GameEvent::kId, GameEvent::kMode, &event), creature_);
  }
}

bool Mover::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case ImpulseMessage::kId: {
      const auto* m = message.Payload<ImpulseMessage>();
      if (m == nullptr) return false;
      ApplyImpulse(ToVector3(m->impulse), ToVector3(m->point), m->source.get(), m->remember != 0);
      return true;
    }
    case vrk::kMsgMotionQuery: {
      auto* m = message.Payload<vrk::MotionQueryPayload>();
      if (m == nullptr) return false;
      const Matrix& matrix = GetMatrix();
      Vector3 angles;
      Matrix::GetEulerAngles(angles, matrix);
      const Vector3 w = GetWorldAngularVelocity();
      m->position = vrk::Vector4(matrix.m[3][0], matrix.m[3][1], matrix.m[3][2], 1.0f);
      m->orientation = vrk::Vector4(angles.x, angles.y, angles.z, 0.0f);
      m->linearVelocity = vrk::Vector4(velocity_.x, velocity_.y, velocity_.z, 0.0f);
      m->angularVelocity = vrk::Vector4(w.x, w.y, w.z, 0.0f);
      return true;
    }
    case PhysicalPropertiesQuery::kId: {
      auto* m = message.Payload<PhysicalPropertiesQuery>();
      if (m == nullptr) return false;
      m->matrix = &GetMatrix();
      m->mass = mass_;
      m->inverseInertia = &GetAnsweredInverseInertia();
      return true;
    }
    case CarriedPose::kId: {
      const auto* m = message.Payload<CarriedPose>();
      if (m == nullptr) return false;
      ResolveWith(m->pose, ToVector3(m->displacement), m->step);
      return true;
    }
    case kStartMovingId:
      Start();
      return true;
    case vrk::kMsgNodeVelocity:
      return AnswerCollisionMotion(message.Payload<vrk::NodeVelocityQuery>());
    case kContactMessageId: {
      // A report of the collision step; a bare matrix is the owner's.
      std::vector<MoverContact> storage;
      MoverContacts contacts;
      if (!MoverContactsOf(message, storage, contacts)) return false;
      ProcessContacts(contacts);
      return true;
    }
    default:
      return false;
  }
}

// The collision step sweeps the move this tick made: the velocities that
// take the part from where the step left it to the creature's pose now.
// GetMotion keeps its bookkeeping (pushers, query count); a resting mover
// does not answer and its part rests.
bool Mover::AnswerCollisionMotion(vrk::NodeVelocityQuery* query) {
  if (query == nullptr || query->linear == nullptr || query->angular == nullptr || query->previous == nullptr ||
      creature_ == nullptr || !active_)
    return false;
  Vector3 linear, angular;
  GetMotion(query->step, linear, angular);
  creature_->GetNodeVelocity(query->node, *query->linear, *query->angular, *query->previous, query->step);
  // Unrotated collision is swept by translation only: the creature's turn
  // must not turn it.
  if (unrotatedCollision_) *query->angular = Vector3();
  return true;
}

bool MoverContactsOf(const vrk::CreatureMessage& message, std::vector<MoverContact>& storage, MoverContacts& out) {
  const vrk::ContactReport* report = vrk::AsContactReport(message.payload);
  if (report == nullptr) return false;
  int32_t count = 0;
  const ContactRecord* records = ContactsOf(message, count);
  storage.clear();
  for (int32_t i = 0; records != nullptr && i < count; ++i) {
    const ContactRecord& r = records[i];
    MoverContact contact;
    contact.point = ToVector3(r.point);
    contact.normal = Scale(ToVector3(r.vector), -1.0f);  // into the partner
    contact.partner = ContactCreature(r);
    contact.material = r.material.get();
    storage.push_back(contact);
  }
  out.pose = report->pose;
  out.contacts = storage.empty() ? nullptr : storage.data();
  out.count = static_cast<int32_t>(storage.size());
  return true;
}

// ---- the rigid body ----

RigidBodyMover::RigidBodyMover(vrk::Creature* creature, const MoverParameters& parameters, vrk::StateReader* reader,
                               bool copyToCreature)
    : Mover(creature, parameters), copyToCreature_(copyToCreature) {
  matrix_ = Matrix::kIdentity;
  if (creature != nullptr) {
    const vrk::Vector4& p = creature->GetPosition();
    const vrk::Vector4& o = creature->GetOrientation();
    Matrix::FromEuler(matrix_, Vector3(o.x, o.y, o.z));
    SetRow(matrix_, 3, Vector3(p.x, p.y, p.z));
  }
  Vector3 sides;
  MeasureBox(creature, sides);
  largest_ = std::max({sides.x, sides.y, sides.z});
  smallest_ = std::min({sides.x, sides.y, sides.z});
  BoxInertia(mass_, parameters.inertiaScale, sides, inertia_, inverseInertia_);
  wakeThreshold_ = parameters.wakeFactor * mass_ * std::sqrt(117.6f * smallest_);
  referencePosition_ = Position();
  Matrix::GetEulerAngles(referenceAngles_, matrix_);
  if (reader != nullptr) {
    const bool wasActive = reader->ReadByte(0) == 1;
    reader->ReadVector3(velocity_, Vector3());
    reader->ReadVector3(spin_, Vector3());
    if (wasActive) Start();
  }
  if (parameters.simpleRotation != 0) RegisterCollisionUnrotated();
}

Vector3 RigidBodyMover::Position() const { return Row(matrix_, 3); }

void RigidBodyMover::Start() {
  restTimer_ = 0.0f;
  Mover::Start();
}

Vector3 RigidBodyMover::BodyToWorld(const Vector3& v) const {
  return Add(Add(Scale(Row(matrix_, 0), v.x), Scale(Row(matrix_, 1), v.y)), Scale(Row(matrix_, 2), v.z));
}

Vector3 RigidBodyMover::WorldToBody(const Vector3& v) const {
  return Vector3(Dot(v, Row(matrix_, 0)), Dot(v, Row(matrix_, 1)), Dot(v, Row(matrix_, 2)));
}

Vector3 RigidBodyMover::GetWorldAngularVelocity() const { return BodyToWorld(spin_); }

void RigidBodyMover::ClampSpeeds() {
  spin_ = Limited(spin_, MaximumSpin());
  velocity_ = Limited(velocity_, kSpeedLimit);
}

void RigidBodyMover::AddImpulse(const Vector3& j, const Vector3& r) {
  velocity_ = Add(velocity_, Scale(j, 1.0f / mass_));
  Vector3 turn;
  Matrix::RotateVector(turn, inverseInertia_, WorldToBody(Cross(r, j)));
  spin_ = Add(spin_, turn);
}

void RigidBodyMover::CopyToCreature(Placement placement) {
  if (!copyToCreature_ || creature_ == nullptr) return;
  Vector3 angles;
  Matrix::GetEulerAngles(angles, matrix_);
  const vrk::Vector4 position = ToPoint(Position()), orientation(angles.x, angles.y, angles.z, 0.0f);
  PlaceCreature(position, orientation, placement);
}

bool RigidBodyMover::ComputeSupported() const {
  if (supportPoints_.size() < 3) return false;
  const Vector3 c = Position();
  std::vector<Vector3> points = supportPoints_;
  std::sort(points.begin(), points.end(), [&c](const Vector3& a, const Vector3& b) {
    return std::atan2(a.y - c.y, a.x - c.x) < std::atan2(b.y - c.y, b.x - c.x);
  });
  float nearest = FLT_MAX;
  for (size_t i = 0; i < points.size(); ++i) {
    const Vector3& a = points[i];
    const Vector3& b = points[(i + 1) % points.size()];
    const float ex = b.x - a.x, ey = b.y - a.y;
    const float length = std::sqrt(ex * ex + ey * ey);
    if (length <= 0.0f) continue;
    // Counter-clockwise order: the centre lies inside on the left.
    const float inside = (ex * (c.y - a.y) - ey * (c.x - a.x)) / length;
    nearest = std::min(nearest, std::max(inside, 0.0f));
  }
  return nearest < FLT_MAX && nearest > smallest_ / 12.0f;
}

bool RigidBodyMover::RestTest(float dt) {
  const Vector3 position = Position();
  Vector3 angles;
  Matrix::GetEulerAngles(angles, matrix_);
  const float moved = Length(Sub(position, referencePosition_));
  const Vector3 turn(Wrapped(angles.x - referenceAngles_.x), Wrapped(angles.y - referenceAngles_.y),
                     Wrapped(angles.z - referenceAngles_.z));
  if (moved >= kRestDistance || Length(turn) >= kRestTurn) {
    referencePosition_ = position;
    referenceAngles_ = angles;
    restTimer_ = 0.0f;
  } else {
    restTimer_ += dt;
  }
  if (restTimer_ > kRestTime) {
    GoToRest();
    return !active_;
  }
  supported_ = ComputeSupported();
  if (supported_ && Length(velocity_) < 5.0f && Length(spin_) < 1.0f) {
    GoToRest();
    return !active_;
  }
  return false;
}

void RigidBodyMover::Rotate(float dt) {
  const Vector3 w = GetWorldAngularVelocity();
  const float speed = Length(w);
  if (speed <= 0.0f) return;
  const float angle = speed * dt;
  for (int r = 0; r < 3; ++r) {
    const Vector3 axis = Row(matrix_, r);
    SetRow(matrix_, r, angle < kSmallTurn ? Add(axis, Cross(Scale(w, dt), axis)) : RotatedAbout(axis, Scale(w, 1.0f / speed), angle));
  }
  if (++rotationUpdates_ % kOrthonormaliseEvery == 0) {
    Vector3 angles;
    Matrix::GetEulerAngles(angles, matrix_);
    const Vector3 position = Position();
    Matrix::FromEuler(matrix_, angles);
    SetRow(matrix_, 3, position);
  }
}

void RigidBodyMover::Step(float dt, const Vector3& force, const Vector3& torque, bool applyForces, bool noGravity) {
  ++stepsSinceContact_;
  if (!active_ || RestTest(dt)) return;
  if (applyForces) {
    Vector3 f = force;
    if (!noGravity) {
      const bool low = supported_ && parameters_.gravityMode == 1;
      f.z -= (low ? kMoverLowGravity : kMoverGravity) * mass_;
    }
    velocity_ = Add(velocity_, Scale(f, dt / mass_));
    Vector3 momentum;
    Matrix::RotateVector(momentum, inertia_, spin_);
    Vector3 turn;
    Matrix::RotateVector(turn, inverseInertia_, Sub(WorldToBody(torque), Cross(spin_, momentum)));
    spin_ = Add(spin_, Scale(turn, dt));
  }
  ClampSpeeds();
  if (stepsSinceContact_ < 2) spin_ = Sub(spin_, Scale(spin_, dt));
  SetRow(matrix_, 3, Add(Position(), Scale(velocity_, dt)));
  Rotate(dt);
  // The collision step sweeps this move and reports what it met.
  CopyToCreature(Placement::kSweep);
}

void RigidBodyMover::ApplyImpulse(const Vector3& impulse, const Vector3& point, vrk::Creature* source, bool remember) {
  if (!active_ && Length(impulse) < wakeThreshold_) return;
  Vector3 r = Sub(point, Position());
  const float arm = Length(r);
  if (arm > 0.87f * largest_) r = Scale(r, 0.5f * largest_ / arm);
  AddImpulse(impulse, r);
  ClampSpeeds();
  Start();
  if (remember) RememberPusher(source);
}

Vector3 RigidBodyMover::ContactImpulse(const ContactFrame& f) const {
  const PartnerBody& o = f.partner;
  const Vector3 r2 = Sub(f.point, Row(*o.frame, 3));
  const float normalMass = Reduced(EffectiveMass(mass_, inverseInertia_, matrix_, f.r, f.n),
                                   EffectiveMass(o.mass, *o.inverse, *o.frame, r2, f.n));
  const float jn = -(1.0f + parameters_.restitution) * f.vn * normalMass;
  Vector3 j = Scale(f.n, jn);
  const Vector3 slide = Sub(f.relative, Scale(f.n, f.vn));
  const float slideSpeed = Length(slide);
  Vector3 along = std::fabs(f.n.z) < 0.9f ? Cross(f.n, Vector3(0, 0, 1)) : Cross(f.n, Vector3(1, 0, 0));
  if (slideSpeed > 0.0f) {
    along = Scale(slide, 1.0f / slideSpeed);
    const float slideMass = Reduced(EffectiveMass(mass_, inverseInertia_, matrix_, f.r, along),
                                    EffectiveMass(o.mass, *o.inverse, *o.frame, r2, along));
    j = Add(j, Scale(along, -std::min(slideSpeed * slideMass, parameters_.friction * std::fabs(jn))));
  }
  // A hard bounce gets a random kick along the surface.
  const float rebound = parameters_.restitution * std::fabs(f.vn) * normalMass / mass_;
  if (parameters_.spinJitter != 0.0f && rebound > std::sqrt(117.6f * smallest_)) {
    const float jitter = std::fabs(parameters_.spinJitter);
    const float u1 = vrk::RandomFloat(-jitter, jitter), u2 = vrk::RandomFloat(-jitter, jitter);
    const Vector3 a = Scale(along, 1.0f / Length(along));
    const Vector3 random = Scale(Add(Scale(a, u1), Scale(Cross(a, f.n), u2)), 0.01f * Length(j));
    j = Add(j, Limited(random, std::sqrt(3528.0f * smallest_) * mass_));
  }
  return j;
}

void RigidBodyMover::SplitSpin(const Vector3& point, const Vector3& r) {
  const Vector3 between = Sub(point, lastContactPoint_);
  if (stepsSinceContact_ >= 3 || Length(between) <= 0.25f * largest_) return;
  // A second point of contact: the spin about the line joining the two is
  // kept, the rest halved, and the point keeps its velocity.
  const Vector3 axis = Scale(between, 1.0f / Length(between));
  const Vector3 w = GetWorldAngularVelocity();
  const Vector3 kept = Scale(axis, Dot(w, axis));
  const Vector3 halved = Add(kept, Scale(Sub(w, kept), 0.5f));
  spin_ = WorldToBody(halved);
  velocity_ = Sub(velocity_, Cross(Sub(halved, w), r));
}

void RigidBodyMover::ProcessContact(const MoverContact& c) {
  vrk::Creature* partner = c.partner.get();
  if (partner != nullptr && IsPusher(partner)) return;
  if (c.normal.z < -0.5f) supportPoints_.push_back(c.point);
  if (partner != nullptr) touching_.push_back(partner->GetWeakRef());
  ContactFrame f;
  f.point = c.point;
  f.n = Scale(c.normal, -1.0f);  // out of the partner, towards the mover
  f.r = Sub(c.point, Position());
  f.relative = Sub(Add(velocity_, Cross(GetWorldAngularVelocity(), f.r)), PartnerVelocity(partner, c.point));
  f.vn = Dot(f.relative, f.n);
  if (f.vn > 0.1f) return;
  Damage(c, f.vn);
  f.partner = AskPartner(partner);
  const Vector3 j = ContactImpulse(f);
  PushPartner(partner, j, c.point);
  const float strength = Length(j);
  if (!active_ && strength <= wakeThreshold_) return;
  // A moving body's own contacts do not restart its quiet time, so that one
  // sliding slowly still comes to rest after two seconds.
  if (!active_) Start();
  AddImpulse(j, f.r);
  SplitSpin(c.point, f.r);
  stepsSinceContact_ = 0;
  lastContactPoint_ = c.point;
  PlayImpact(c, strength);
}

void RigidBodyMover::ProcessContacts(const MoverContacts& message) {
  supportPoints_.clear();
  touching_.clear();
  // The lever arms of the contacts run from where the move left the body,
  // touching them, not from where it would have gone: measured from there,
  // a fast body's arm is its whole step long, its contacts turn its speed
  // into spin and back, and it gains speed at every wall.
  AdoptPose(message.pose);
  const MoverContact* contacts = message.contacts.get();
  for (int32_t i = 0; contacts != nullptr && i < message.count; ++i) ProcessContact(contacts[i]);
  moveQueries_ = 0;
  ClampSpeeds();
  AdoptPose(message.pose);
  CopyToCreature();
}

void RigidBodyMover::AdoptPose(const Matrix& pose) {
  if (parameters_.simpleRotation != 0) {
    SetRow(matrix_, 3, Row(pose, 3));
  } else {
    matrix_ = pose;
  }
}

void RigidBodyMover::ResolveWith(const Matrix& pose, const Vector3& displacement, float step) {
  if (!(step > 0.0f)) return;
  const Vector3 target = Scale(displacement, 1.0f / step);
  const Vector3 force = Scale(Sub(target, velocity_), mass_ / step);
  if (Length(force) > 10.0f * wakeThreshold_) {
    Start();
    return;
  }
  matrix_ = pose;
  velocity_ = target;
  CopyToCreature();
}

bool RigidBodyMover::GetMotion(float frameStep, Vector3& linear, Vector3& angular) {
  pushers_.clear();
  if (!active_ || moveQueries_ >= 10) {
    moveQueries_ = 0;
    return false;
  }
  ++moveQueries_;
  linear = Scale(velocity_, frameStep);
  angular = parameters_.simpleRotation != 0 ? Vector3() : Scale(GetWorldAngularVelocity(), frameStep);
  return true;
}

void RigidBodyMover::SetMotionState(const Matrix& matrix, const Vector3& velocity, const Vector3& worldSpin) {
  matrix_ = matrix;
  velocity_ = velocity;
  spin_ = WorldToBody(worldSpin);
  CopyToCreature(Placement::kJump);
}

void RigidBodyMover::SaveState(vrk::StateWriter& writer) const {
  writer.WriteByte(active_ ? 1 : 0);
  writer.WriteVector3(velocity_);
  writer.WriteVector3(spin_);
}

// ---- the point mass ----

PointMover::PointMover(vrk::Creature* creature, const MoverParameters& parameters) : Mover(creature, parameters) {
  wakeThreshold_ = parameters.wakeFactor * mass_ * std::sqrt(23520.0f);
  if (creature != nullptr) referencePosition_ = ToVector3(creature->GetPosition());
  if (parameters.keepRotatedCollision == 0) RegisterCollisionUnrotated();
}

const Matrix& PointMover::GetMatrix() const {
  if (creature_ == nullptr) return Matrix::kIdentity;
  const vrk::Vector4& o = creature_->GetOrientation();
  Matrix::FromEuler(matrix_, Vector3(o.x, o.y, o.z));
  SetRow(matrix_, 3, ToVector3(creature_->GetPosition()));
  return matrix_;
}

const Matrix& PointMover::GetAnsweredInverseInertia() const {
  static const Matrix kUnturnable = [] {
    Matrix m;
    Matrix::SetScale(m, Vector3(1e-12f, 1e-12f, 1e-12f));
    return m;
  }();
  return kUnturnable;
}

void PointMover::Start() {
  if (!active_) restTimer_ = 0.0f;
  Mover::Start();
}

void PointMover::Step(float dt, const Vector3& force, const Vector3&, bool applyForces, bool noGravity) {
  const bool hadGround = groundContact_;
  groundContact_ = false;
  if (!active_ || creature_ == nullptr) return;
  const Vector3 position = ToVector3(creature_->GetPosition());
  if (!keepAwake_) {
    if (Length(Sub(position, referencePosition_)) >= 10.0f) {
      referencePosition_ = position;
      restTimer_ = 0.0f;
    } else {
      restTimer_ += dt;
    }
    if ((restTimer_ > 0.1f && hadGround) || restTimer_ > 0.5f) {
      GoToRest();
      if (!active_) return;
    }
  }
  if (applyForces) {
    Vector3 f = force;
    if (!noGravity) f.z -= kMoverGravity * mass_;
    velocity_ = Add(velocity_, Scale(f, dt / mass_));
  }
  velocity_ = Limited(velocity_, kSpeedLimit);
  vrk::Vector4 orientation = creature_->GetOrientation();
  if (parameters_.simpleRotation != 0) {
    orientation.x += spin_.x * dt;
    orientation.y += spin_.y * dt;
    orientation.z += spin_.z * dt;
  }
  creature_->SweepToPositionOrientation(ToPoint(Add(position, Scale(velocity_, dt))), orientation);
}

void PointMover::ApplyImpulse(const Vector3& impulse, const Vector3&, vrk::Creature* source, bool remember) {
  if (!active_ && Length(impulse) < wakeThreshold_) return;
  velocity_ = Limited(Add(velocity_, Scale(impulse, 1.0f / mass_)), kSpeedLimit);
  Start();
  if (remember) RememberPusher(source);
}

void PointMover::ProcessContact(const MoverContact& c) {
  vrk::Creature* partner = c.partner.get();
  if (partner != nullptr && IsPusher(partner)) return;
  if (c.normal.z < -0.707f) groundContact_ = true;
  if (partner != nullptr) touching_.push_back(partner->GetWeakRef());
  const Vector3 n = Scale(c.normal, -1.0f);
  const Vector3 relative = Sub(velocity_, PartnerVelocity(partner, c.point));
  const float vn = Dot(relative, n);
  if (vn > 0.1f) return;
  Damage(c, vn);
  const float normalMass = Reduced(mass_, AskPartner(partner).mass);
  const float jn = -(1.0f + parameters_.restitution) * vn * normalMass;
  Vector3 j = Scale(n, jn);
  const Vector3 slide = Sub(relative, Scale(n, vn));
  const float slideSpeed = Length(slide);
  if (slideSpeed > 0.0f) {
    const float jt = std::min(slideSpeed * normalMass, parameters_.friction * std::fabs(jn));
    j = Add(j, Scale(slide, -jt / slideSpeed));
  }
  PushPartner(partner, j, c.point);
  const float strength = Length(j);
  if (!active_ && strength <= wakeThreshold_) return;
  Start();
  velocity_ = Add(velocity_, Scale(j, 1.0f / mass_));
  PlayImpact(c, strength);
}

void PointMover::ProcessContacts(const MoverContacts& message) {
  touching_.clear();
  const MoverContact* contacts = message.contacts.get();
  for (int32_t i = 0; contacts != nullptr && i < message.count; ++i) ProcessContact(contacts[i]);
  velocity_ = Limited(velocity_, kSpeedLimit);
  if (creature_ != nullptr) PlaceCreature(ToPoint(Row(message.pose, 3)), creature_->GetOrientation(), Placement::kAfterStep);
}

void PointMover::ResolveWith(const Matrix& pose, const Vector3& displacement, float step) {
  if (!(step > 0.0f) || creature_ == nullptr) return;
  const Vector3 target = Scale(displacement, 1.0f / step);
  const Vector3 force = Scale(Sub(target, velocity_), mass_ / step);
  if (Length(force) > 10.0f * wakeThreshold_) {
    Start();
    return;
  }
  Vector3 angles;
  Matrix::GetEulerAngles(angles, pose);
  PlaceCreature(ToPoint(Row(pose, 3)), vrk::Vector4(angles.x, angles.y, angles.z, 0.0f), Placement::kAfterStep);
  velocity_ = target;
}

bool PointMover::GetMotion(float frameStep, Vector3& linear, Vector3& angular) {
  pushers_.clear();
  if (!active_) return false;
  linear = Scale(velocity_, frameStep);
  angular = Vector3();
  return true;
}

void PointMover::SetMotionState(const Matrix& matrix, const Vector3& velocity, const Vector3&) {
  if (creature_ != nullptr) PlaceCreature(ToPoint(Row(matrix, 3)), creature_->GetOrientation(), Placement::kJump);
  velocity_ = velocity;
}

}  // namespace game
