#include "game/objects/UsableObjects.h"

#include "collision/CollisionRegistration.h"
#include "foundation/Random.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "game/objects/ContactReport.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/GameMessages.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureSound.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

namespace {

constexpr const char* kUsableReader = "usable object";
constexpr const char* kFenceReader = "electric fence";
constexpr uint32_t kUsableCategory = 0x100000;

}  // namespace

bool ReadElectricFenceParameters(const void* record, const vrk::RecordExtent& extent, ElectricFenceConfig& out) {
  const auto* p = vrk::CheckedRecord<ElectricFenceParameters>(record, extent, kFenceReader);
  if (p == nullptr) return false;
  bool ok = true;
  auto name = [&](const console::Ptr32<const char>& at) {
    const char* text = vrk::CheckedText(at, extent, kFenceReader);
    if (text == nullptr && at.raw() != 0) ok = false;
    return text;
  };
  out.humSound = name(p->humSound);
  out.shockDamage = p->shockDamage;
  out.shockInterval = p->shockInterval;
  out.shockSound = name(p->shockSound);
  out.sparkEffect = name(p->sparkEffect);
  out.sparkInterval = p->sparkInterval;
  out.sparkSound = name(p->sparkSound);
  out.promptText = name(p->promptText);
  return ok;
}

const char* ReadUsablePromptText(const void* record, const vrk::RecordExtent& extent) {
  const auto* r = vrk::CheckedRecord<UsableObjectRecord>(record, extent, kUsableReader);
  return r != nullptr ? vrk::CheckedText(r->promptText, extent, kUsableReader) : nullptr;
}

// ---- UsableObject ----

bool UsableObject::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case UseInformationQuery::kId:
      return AnswerUseInformation(prompt_, message);
    case UseKindQuery::kId:
      if (auto* query = message.Payload<UseKindQuery>()) query->useKind = kClimbFromBottom;
      return true;
    default:
      return false;
  }
}

void UsableObject::StartUsable() {
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  owner->UpdateLighting(true);
  owner->DisableMessageHook(vrk::Symbol("process_msg"));
}

// ---- Ladder ----

vrk::String Ladder::GetTypeName() const { return vrk::String("ladder"); }

// The ladder's category is the usable bit alone (its mask kept), so that
// the player's use probe finds it.
void Ladder::Initialise(const void*) {
  StartUsable();
  if (vrk::Creature* owner = GetOwner()) {
    uint32_t category = 0, mask = 0;
    vrk::GetObjectCollisionFlags(owner, category, mask);
    vrk::SetObjectCollisionFlags(owner, kUsableCategory, mask, -1);
  }
  prompt_.LoadText(ReadUsablePromptText(GetClassData(), GetClassDataExtent()));
}

// ---- Fence ----

vrk::String Fence::GetTypeName() const { return vrk::String("fence"); }

bool Fence::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != UseKindQuery::kId) return UsableObject::HandleMessage(message);
  if (auto* query = message.Payload<UseKindQuery>()) query->useKind = kClimbFromTop;
  return true;
}

void Fence::Initialise(const void*) {
  StartUsable();
  if (vrk::Creature* owner = GetOwner()) vrk::AddObjectCollisionFlags(owner, kUsableCategory, 0);
  prompt_.LoadText(ReadUsablePromptText(GetClassData(), GetClassDataExtent()));
}

// ---- ElectricFence ----

ElectricFence::~ElectricFence() { vrk::ReleaseSoundHandle(&hum_); }

vrk::String ElectricFence::GetTypeName() const { return vrk::String("electricfence"); }

void ElectricFence::Initialise(const void* parameters) {
  Fence::Initialise(parameters);
  if (!ReadElectricFenceParameters(GetClassData(), GetClassDataExtent(), config_)) config_ = ElectricFenceConfig();
  state_ = kIdle;
  lastShock_ = CurrentGameTime();
  sparkCountdown_ = 0.0f;
  StartHum();
  vrk::Creature* owner = GetOwner();
  if (owner != nullptr) {
    owner->EnableMessageHook(vrk::Symbol("process_msg"));
    vrk::EnableObjectImpactReports(owner);
  }
  prompt_.LoadText(config_.promptText);
}

void ElectricFence::Shutdown() { vrk::StopSoundHandle(&hum_); }

void ElectricFence::StartHum() {
  if (state_ == kLive) return;
  if (const vrk::Creature* owner = GetOwner()) vrk::PlaySoundWithHandle(config_.humSound, &hum_, &owner->GetPosition());
  state_ = kLive;
}

bool ElectricFence::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case kContactMessageId:
      Shock(message);
      return true;
    case vrk::kMsgProcess:
      Sparks(message.GetStep());
      return true;
    case UseKindQuery::kId:
      return true;  // no kind: a live fence offers no use
    default:
      return Fence::HandleMessage(message);
  }
}

void ElectricFence::Sparks(float dt) {
  vrk::Creature* owner = GetOwner();
  if (state_ != kLive || owner == nullptr) return;
  sparkCountdown_ -= dt;
  if (!(sparkCountdown_ < 0.0f)) return;
  sparkCountdown_ = config_.sparkInterval * (0.5f + vrk::RandomFloat(0.0f, 1.0f));
  vrk::Vector3 centre;
  float radius = 0.0f;
  owner->GetBounds(centre, radius);
  const vrk::Vector3 at(vrk::RandomFloat(centre.x - radius, centre.x + radius),
                        vrk::RandomFloat(centre.y - radius, centre.y + radius),
                        vrk::RandomFloat(centre.z - radius, centre.z + radius));
  if (config_.sparkEffect != nullptr)
    vrk::StartEffectChecked(vrk::Symbol(config_.sparkEffect), at, vrk::Vector3(), owner->GetCell());
  vrk::PlaySound(config_.sparkSound, &owner->GetPosition());
}

// The time test is made once per contact list, before its contacts are
// walked: every contact with the player in one list shocks.
void ElectricFence::Shock(const vrk::CreatureMessage& message) {
  if (state_ != kLive) return;
  const float now = CurrentGameTime();
  if (now - lastShock_ < config_.shockInterval) return;
  int32_t count = 0;
  const ContactRecord* contacts = ContactsOf(message, count);
  const HazardHit hit{kDamageHazard, config_.shockDamage, config_.shockSound};
  if (HitPlayerContacts(GetOwner(), contacts, count, hit) > 0) lastShock_ = now;
}

vrk::Behavior* LadderFactory(vrk::Creature*) { return new Ladder; }
vrk::Behavior* FenceFactory(vrk::Creature*) { return new Fence; }
vrk::Behavior* ElectricFenceFactory(vrk::Creature*) { return new ElectricFence; }

}  // namespace game
