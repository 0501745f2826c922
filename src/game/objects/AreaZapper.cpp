#include "game/objects/AreaZapper.h"

#include "foundation/DebugOutput.h"
#include "foundation/Random.h"
#include "game/objects/BehaviorFxSet.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/GameMessages.h"
#include "game/objects/SendDamage.h"
#include "game/objects/TeamGame.h"
#include "world/creatures/Creature.h"
#include "world/creatures/LineOfSight.h"

namespace game {

namespace {

vrk::Vector3 PositionOf(const vrk::Creature* c) {
  const vrk::Vector4& p = c->GetPosition();
  return vrk::Vector3(p.x, p.y, p.z);
}

}  // namespace

bool ArcVariantsFit(const console::Ptr32<const BehaviorFxDesc>& arcs, int32_t count, const vrk::RecordExtent& extent,
                    const char* reader) {
  if (count < 0) {
    vrk::ReportError("%s: arc variant count %d is negative\n", reader, count);
    return false;
  }
  return count == 0 || CheckBehaviorFxDescs(arcs, count, extent, reader) != nullptr;
}

AreaZapper::AreaZapper(vrk::Creature* creature, const AreaZapperParams* params, vrk::Creature* spared,
                       int32_t teamGroup)
    : creature_(creature), params_(params), spared_(CountedHandle(spared)), teamGroup_(teamGroup) {}

AreaZapper::~AreaZapper() {
  if (source_ != nullptr) source_->Release();
}

void AreaZapper::SetDamageSource(int32_t kind, uint8_t flag) {
  if (source_ != nullptr) source_->Release();
  source_ = new GameCallback(nullptr, static_cast<uint32_t>(kind), flag);
}

bool AreaZapper::IsCandidate(vrk::Creature* c) const {
  if (c == nullptr || c == spared_.Get<vrk::Creature>()) return false;
  ItemKindQuery kind;
  SendGameMessage(c, kind);
  if (DamageKindMatches(teamGroup_, kind.kind)) return false;
  IdentifyQuery who;
  SendGameMessage(c, who);
  return !(who.identity >= 16 && who.identity <= 19);
}

bool AreaZapper::Update(float dt) {
  countdown_ -= dt;
  if (countdown_ >= 0.0f) return false;
  target_ = nullptr;
  countdown_ = params_ != nullptr ? params_->interval : 0.0f;
  if (params_ == nullptr || creature_ == nullptr) return false;

  vrk::Creature* found[kMaxCandidates];
  // A network game searches the local team's group.
  const int n = BroadcastGroups::CollectInRange(LocalTeamGroup(kSearchGroup), PositionOf(creature_), params_->radius,
                                                found, kMaxCandidates);
  vrk::Creature* candidates[kMaxCandidates];
  int count = 0;
  for (int i = 0; i < n; ++i) {
    if (IsCandidate(found[i])) candidates[count++] = found[i];
  }
  if (count == 0) return false;
  vrk::Creature* pick = candidates[vrk::RandomInt(0, count - 1)];
  // Only the drawn candidate is tried; an unseen one costs this interval.
  if (!vrk::CanSeeCreature(creature_, pick, nullptr, nullptr, nullptr)) return false;
  target_ = pick;
  if (params_->amount > 0.0f) Damage(pick, params_->type, params_->amount);
  if (params_->electroMagneticAmount > 0.0f) Damage(pick, kDamageElectroMagnetic, params_->electroMagneticAmount);
  return true;
}

void AreaZapper::Damage(vrk::Creature* target, int32_t type, float amount) {
  DamageRequest request;
  request.target = target;
  request.type = type;
  request.amount = amount;
  request.position = PositionOf(creature_);
  request.attacker = creature_;
  if (source_ != nullptr) source_->AddRef();  // the request's own reference
  request.source = source_;
  request.senderFlag = 1;
  SendDamage(request);
}

}  // namespace game
