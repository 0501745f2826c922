#include "sp/ai/Conversation.h"

#include <cmath>

#include "foundation/DebugOutput.h"
#include "script/ScriptObject.h"
#include "sp/ai/AICore.h"
#include "sp/scripting/Conversations.h"
#include "sp/scripting/MonsterScriptObject.h"
#include "world/creatures/Creature.h"

namespace sp {

namespace {

constexpr float kPi = 3.1415927f;

}  // namespace

vrk::String Conversation::GetTypeName() const { return vrk::String("conversation"); }

float Conversation::TurnHeading(float current, float wanted, float dt) {
  const float difference = WrapAngle(wanted - current);
  const float rate = std::fabs(difference) > kPi * 0.25f ? kFastTurn : kSlowTurn;
  const float most = rate * dt;
  const float turn = std::fabs(difference) <= most ? difference : (difference > 0.0f ? most : -most);
  return WrapAngle(current + turn);
}

bool Conversation::NextEntry(const TalkSequence& sequence, bool fromStart, uint8_t line, uint8_t& next) {
  if (sequence.entries == nullptr) return false;
  for (uint32_t i = fromStart ? 0u : line + 1u; i < sequence.count && i < 256u; ++i) {
    const TalkEntry& entry = sequence.entries[i];
    if (entry.name.IsEmpty() || entry.repeats == 0) continue;
    next = static_cast<uint8_t>(i);
    return true;
  }
  return false;
}

void Conversation::Initialise(const void* parameters) {
  const auto* p = static_cast<const ConversationParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  if (p == nullptr || GetCore() == nullptr || GetOwner() == nullptr) {
    SetInactive();
    return;
  }
  conversation_ = p->conversation;
  partner_.Reset();
  sequence_ = nullptr;
  line_ = repeatsLeft_ = ended_ = 0;
  heading_ = GetOwner()->GetOrientation().z;
  GetCore()->SetLookMode(0);
}

void Conversation::SetPartner(vrk::Creature* partner) {
  vrk::Creature* owner = GetOwner();
  if (partner_.Get<vrk::Creature>() == owner && owner != nullptr) return;
  if (partner != nullptr) partner_ = partner->GetWeakRef();
  else partner_.Reset();
  if (partner != nullptr && owner->GetScriptObject() != nullptr) {
    // The head follows the partner.
    GetCore()->SetLookMode(1);
    vrk::GetDebugStream().Printf("AI %s: talks to %s\n", owner->GetName().GetText(), partner->GetName().GetText());
  } else {
    GetCore()->SetLookMode(0);
  }
}

void Conversation::StepSequence(bool fromStart) {
  if (sequence_ == nullptr) return;
  if (!fromStart && repeatsLeft_ > 0) {
    --repeatsLeft_;
    return;
  }
  uint8_t next = 0;
  if (NextEntry(*sequence_, fromStart, line_, next)) {
    const TalkEntry& entry = sequence_->entries[next];
    line_ = next;
    repeatsLeft_ = static_cast<uint8_t>(entry.repeats - 1);
    GetCore()->PlayNamedWithVariant(vrk::String(entry.name), 0, false);
    vrk::GetDebugStream().Printf("AI %s: plays %s\n", GetOwner()->GetName().GetText(), entry.name.GetText());
    return;
  }
  sequence_ = nullptr;
  line_ = repeatsLeft_ = 0;
}

void Conversation::Process(float dt) {
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  core->Step(dt, nullptr, nullptr);
  if (sequence_ != nullptr && (core->stepResult & 0x4) != 0) StepSequence(false);
  float wanted = heading_;
  if (vrk::Creature* partner = partner_.Get<vrk::Creature>()) {
    const vrk::Vector4& p = owner->GetPosition();
    const vrk::Vector4& q = partner->GetPosition();
    wanted = std::atan2(q.y - p.y, q.x - p.x);
  }
  vrk::Vector4 o = owner->GetOrientation();
  o.z = TurnHeading(o.z, wanted, dt);
  owner->SetOrientation(o);
}

bool Conversation::HandleMessage(const vrk::CreatureMessage& message) {
  if (GetCore() == nullptr) return false;
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (!IsInactive()) Process(message.GetStep());
      return true;
    case aimsg::kConversationOver:
      ended_ = 1;
      SetInactive();
      if (auto* script = dynamic_cast<MonsterScriptObject*>(GetOwner()->GetScriptObject())) {
        script->SetConversationOver();
      }
      return true;
    case aimsg::kConversationPartner:
      if (const auto* p = message.Payload<ConversationPartner>()) SetPartner(p->creature);
      return true;
    case aimsg::kTalkingSequence:
      if (const auto* p = message.Payload<TalkingSequence>()) {
        sequence_ = p->sequence;
        StepSequence(true);
      }
      return true;
    case aimsg::kConversationAnimation:
      if (const auto* p = message.Payload<ConversationAnimation>()) {
        GetCore()->PlayNamedWithVariant(vrk::String(p->name), 0, false);
      }
      return true;
    default:
      return false;
  }
}

void Conversation::Shutdown() {
  if (AICore* core = GetCore()) core->SetLookMode(0);
  if (ended_ == 0) ConversationManager::Get().StopIfCurrent(conversation_);
}

vrk::Behavior* ConversationFactory(vrk::Creature*) { return new Conversation; }

}  // namespace sp
