#include "kit/Services/Gathering.h"

namespace Kit {

Gathering* Gathering::Clone() const { return new Gathering; }

bool Gathering::AddToMessage(Message& m) const {
  return m.AddUInt32(m_id) && m.AddUInt32(m_ownerPID) && m.AddUInt32(m_hostPID) && m.AddUInt16(m_minParticipants) &&
         m.AddUInt16(m_maxParticipants) && m.AddUInt32(m_policy) && m.AddUInt32(m_policyArgument) &&
         m.AddUInt32(m_flags) && m.AddUInt32(m_state) && m.AddString(m_description);
}

bool Gathering::ExtractFromMessage(Message& m) {
  return m.ExtractUInt32(m_id) && m.ExtractUInt32(m_ownerPID) && m.ExtractUInt32(m_hostPID) &&
         m.ExtractUInt16(m_minParticipants) && m.ExtractUInt16(m_maxParticipants) && m.ExtractUInt32(m_policy) &&
         m.ExtractUInt32(m_policyArgument) && m.ExtractUInt32(m_flags) && m.ExtractUInt32(m_state) &&
         ServiceWire::ExtractText(m, m_description);
}

Gathering* DynamicGathering::Clone() const { return new DynamicGathering; }

bool DynamicGathering::AddToMessage(Message& m) const {
  return Gathering::AddToMessage(m) && m.AddUInt8Array(m_attributes.GetData(), m_attributes.GetSize());
}

bool DynamicGathering::ExtractFromMessage(Message& m) {
  if (!Gathering::ExtractFromMessage(m)) return false;
  const uint32_t left = m.GetBytesLeft();
  m_attributes.Clear();
  return m_attributes.SetSize(left) && m.ExtractUInt8Array(m_attributes.GetData(), left);
}

AnyGatheringAdapter* AnyGatheringAdapter::s_current = nullptr;

AnyGatheringAdapter& AnyGatheringAdapter::GetInstance() {
  static AnyGatheringAdapter adapter;
  return adapter;
}

uint32_t AnyGatheringAdapter::Acquire() {
  usersLock_.Enter();
  const uint32_t users = ++users_;
  if (users == 1) {
    RegisterPrototype(new Gathering);
    RegisterPrototype(new DynamicGathering);
  }
  s_current = this;
  usersLock_.Leave();
  return users;
}

uint32_t AnyGatheringAdapter::Release() {
  usersLock_.Enter();
  if (users_ == 0) {
    usersLock_.Leave();
    return 0;
  }
  const uint32_t users = --users_;
  if (users == 0) {
    UnregisterAllPrototypes();
    s_current = nullptr;
  }
  usersLock_.Leave();
  return users;
}

void AnyGatheringAdapter::NameDynamic(Gathering* object, const String& name) {
  if (auto* dynamic = dynamic_cast<DynamicGathering*>(object)) dynamic->SetTypeName(name);
}

}  // namespace Kit
