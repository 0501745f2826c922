#include "game/objects/HerfBarb.h"


#include "foundation/Matrix.h"
#include "foundation/Symbol.h"
#include "game/objects/BehaviorFxSet.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/DeviceDOs.h"
#include "game/objects/GameMessages.h"
#include "game/objects/Missiles.h"
#include "game/objects/Movers.h"
#include "game/objects/Sticky.h"
#include "game/objects/Squib.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/StateStream.h"
#include "world/regions/Region.h"

namespace game {

namespace {

constexpr const char* kReader = "herfbarb";

vrk::Vector3 Xyz(const vrk::Vector4& v) { return vrk::Vector3(v.x, v.y, v.z); }

bool IsGone(vrk::Creature* c) { return c == nullptr || (c->GetStateWord() & vrk::Creature::kUnbirthed) != 0; }

}  // namespace

const HerfBarbParams* CheckHerfBarbParams(const void* record, const vrk::RecordExtent& extent, const char* reader) {
  const auto* p = vrk::CheckedRecord<HerfBarbParams>(record, extent, reader);
  if (p == nullptr) return nullptr;
  if (!vrk::NameFits(p->idleEffect, extent, reader) || !vrk::NameFits(p->blastSquib, extent, reader)) return nullptr;
  return ArcVariantsFit(p->arcs, p->arcCount, extent, reader) ? p : nullptr;
}

const BarbPayloadParams* CheckBarbPayloadParams(const void* record, const vrk::RecordExtent& extent,
                                                const char* reader) {
  const auto* p = vrk::CheckedRecord<BarbPayloadParams>(record, extent, reader);
  if (p == nullptr) return nullptr;
  if (vrk::CheckedText(p->barbClass, extent, reader) == nullptr) {
    vrk::ReportError("%s: the barb payload names no barb class\n", reader);
    return nullptr;
  }
  return p;
}

// ---- BarbPayload ----

BarbPayload::BarbPayload(vrk::Creature* missile, const BarbPayloadParams& params, const MissileNetwork* network)
    : missile_(missile), params_(params), network_(network) {}

void BarbPayload::OnStick(vrk::Creature* struck, const MoverContact& contact) {
  const uint32_t handle =
      network_ != nullptr && network_->takeHerfBarb != nullptr ? network_->takeHerfBarb() : 0;
  if (handle == 0) return;
  auto* record = new BarbCreationRecord();
  record->host = struck;
  record->networkHandle = handle;
  record->sourceId = network_->localPersona != nullptr ? static_cast<int32_t>(network_->localPersona()) : 0;
  record->stuckDirection = vrk::Vector4(-contact.normal.x, -contact.normal.y, -contact.normal.z, 0.0f);
  record->attachment = ComputeAttachment(struck, missile_->GetPosition(), missile_->GetOrientation());
  vrk::Creature* barb = vrk::CreateCreature(params_.barbClass.get(), Xyz(missile_->GetPosition()),
                                            Xyz(missile_->GetOrientation()), vrk::Vector3::kOne, record,
                                            vrk::String("birthed icepickbarb"), nullptr, missile_);
  if (barb == nullptr) {
    // No barb was born to give its entry back.
    Kit::DOHandle unused = handle;
    const DeviceNetwork* devices = GetDeviceNetwork();
    ReturnDevice(unused, devices != nullptr ? devices->releaseHerfBarb : nullptr);
    return;
  }
  if (missile_->GetRegion() != nullptr) missile_->GetRegion()->AddObject(barb);
}

// ---- HerfBarbFx ----

HerfBarbFx::HerfBarbFx(vrk::Creature* barb, const HerfBarbParams* params, int32_t sourceId)
    : barb_(barb), arcs_(new BehaviorFxSet(barb, params->arcs.get(), params->arcCount)), params_(params),
      sourceId_(sourceId) {
  if (params_->idleEffect.raw() != 0) {
    idle_ = vrk::StartCreatureEffectHandle(vrk::Symbol(params_->idleEffect.get()), barb_, 0);
  }
}

HerfBarbFx::~HerfBarbFx() {
  vrk::EffectHandle::Release(&idle_);
  delete arcs_;
}

void HerfBarbFx::Update(float dt) { arcs_->Update(dt); }

void HerfBarbFx::Zap(vrk::Creature* target) {
  target_ = CountedHandle(target);
  if (!IsGone(target)) arcs_->FireFromNode(barb_, 0, target, false);
}

void HerfBarbFx::Blast() {
  if (params_->blastSquib.raw() == 0 || barb_ == nullptr) return;
  vrk::Vector3 direction(0.0f, 0.0f, 1.0f);
  if (const vrk::Matrix* m = barb_->GetWorldMatrix()) vrk::Matrix::RotateVector(direction, *m, vrk::Vector3(0, 0, 1));
  const int32_t source[2] = {0, sourceId_};
  SpawnAndDetonateSquib(barb_, params_->blastSquib.get(), Xyz(barb_->GetPosition()), Xyz(barb_->GetOrientation()),
                        barb_, source, nullptr, &direction, nullptr, 0);
}

// ---- HerfBarb ----

HerfBarb::~HerfBarb() {
  delete fx_;
  delete zapper_;
}

vrk::String HerfBarb::GetTypeName() const { return vrk::String("herfbarb"); }

void HerfBarb::Initialise(const void* parameters) {
  params_ = CheckHerfBarbParams(GetClassData(), GetClassDataExtent(), kReader);
  vrk::Creature* owner = GetOwner();
  const auto* record = Made<BarbCreationRecord>(parameters, GetParametersExtent());
  // A barb that cannot work still gives its pool entry back.
  doHandle_ = record != nullptr ? record->networkHandle : 0;
  if (params_ == nullptr || owner == nullptr) return;
  vrk::Creature* host = record != nullptr ? record->host : nullptr;
  host_ = CountedHandle(host);
  stuckDirection_ = record != nullptr ? record->stuckDirection : vrk::Vector4();
  elapsed_ = 0.0f;
  hadHost_ = !IsGone(host);
  sourceId_ = record != nullptr ? record->sourceId : 0;
  zapper_ = new AreaZapper(owner, &params_->zapper, host, 0);
  zapper_->SetDamageSource(kWeaponKind, 1);
  fx_ = new HerfBarbFx(owner, params_, sourceId_);
  const AttachmentRecord attachment = record != nullptr && record->attachment.kind != AttachmentRecord::kNone
                                          ? record->attachment
                                          : ComputeAttachment(host, owner->GetPosition(), owner->GetOrientation());
  sticky_ = AddStickyChild(owner, attachment, params_->sticky, GetClassDataExtent(), host);
  // Other stations rebuild the barb's place on its host from this state.
  if (doHandle_ != 0) {
    BindDeviceCreature(doHandle_, owner);
    const DeviceNetwork* network = GetDeviceNetwork();
    if (network != nullptr && network->attachHerfBarb != nullptr)
      network->attachHerfBarb(doHandle_, PlacementOf(attachment, DeviceHandleOf(attachment.parent.get())));
  }
  if (hadHost_ && params_->notifyHost != 0) {
    AttachedNotice notice;
    notice.attacher = CountedHandle(vrk::GetPlayerCreature());
    notice.seconds = params_->lifetime;
    SendGameMessage(host, notice);
  }
  owner->EnableMessageHook(vrk::Symbol("end_of_tick_process_msg"));
  owner->ForceProcess();
}

void HerfBarb::RestoreState(const void*, vrk::StateReader& reader) {
  if (zapper_ == nullptr) return;
  elapsed_ = reader.ReadFloat(elapsed_);
  zapper_->SetCountdown(reader.ReadFloat(zapper_->GetCountdown()));
}

void HerfBarb::SaveState(vrk::StateWriter& writer) {
  writer.WriteFloat(elapsed_);
  writer.WriteFloat(zapper_ != nullptr ? zapper_->GetCountdown() : 0.0f);
}

void HerfBarb::Shutdown() {
  if (doHandle_ != 0) {
    const DeviceNetwork* network = GetDeviceNetwork();
    if (network != nullptr && network->deactivateHerfBarb != nullptr) network->deactivateHerfBarb(doHandle_);
    ReturnNetworkBarb();
  }
  vrk::DestroyBehaviorChain(sticky_);
  delete fx_;
  fx_ = nullptr;
  delete zapper_;
  zapper_ = nullptr;
}

bool HerfBarb::HandleMessage(const vrk::CreatureMessage& message) {
  bool handled = false;
  switch (message.GetId()) {
    case vrk::kMsgProcess:
      if (zapper_ != nullptr) Update(message.GetStep());
      handled = true;
      break;
    case MaySleepQuery::kId:
      message.Payload<MaySleepQuery>()->maySleep = 0;
      handled = true;
      break;
    default:
      break;
  }
  // The child sticky hears every message too (it follows the host at the
  // end of the tick).
  const bool child = sticky_.get() != nullptr && vrk::DispatchMessageToBehaviors(sticky_.get(), message);
  return handled || child;
}

// The host is gone, or identifies as 16-19 while the record asks to end then.
bool HerfBarb::HostEndsBarb() {
  vrk::Creature* host = host_.Get<vrk::Creature>();
  if (hadHost_ && IsGone(host)) return true;
  if (host == nullptr) return false;
  IdentifyQuery who;
  return SendGameMessage(host, who) && who.identity >= 16 && who.identity <= 19 && params_->dieOnHostIdentity == 1;
}

void HerfBarb::Update(float dt) {
  if (dead_) return;
  if (HostEndsBarb()) {
    Die();
    return;
  }
  if (zapper_->Update(dt)) {
    fx_->Zap(zapper_->GetTarget());
    // Only a networked creature's zap reaches the other stations.
    const DeviceNetwork* network = GetDeviceNetwork();
    const Kit::DOHandle target = doHandle_ != 0 ? DeviceHandleOf(zapper_->GetTarget()) : Kit::DOHandle(0);
    if (target != 0 && network != nullptr && network->zapHerfBarbTarget != nullptr)
      network->zapHerfBarbTarget(doHandle_, target);
  }
  fx_->Update(dt);
  elapsed_ += dt;
  if (elapsed_ > params_->lifetime) Die();
}

void HerfBarb::Die() {
  dead_ = true;
  if (doHandle_ != 0) {
    const DeviceNetwork* network = GetDeviceNetwork();
    if (network != nullptr && network->killHerfBarb != nullptr) network->killHerfBarb(doHandle_);
    ReturnNetworkBarb();
  }
  fx_->Blast();
  vrk::QueueCreatureDeletion(GetOwner());
}

void HerfBarb::ReturnNetworkBarb() {
  const DeviceNetwork* network = GetDeviceNetwork();
  ReturnDevice(doHandle_, network != nullptr ? network->releaseHerfBarb : nullptr);
}

vrk::Behavior* HerfBarbFactory(vrk::Creature*) { return new HerfBarb; }

}  // namespace game
