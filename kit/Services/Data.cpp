#include "kit/Services/Data.h"

namespace Kit {

Data* Data::Clone() const { return new Data; }

Data* DynamicData::Clone() const { return new DynamicData; }

bool DynamicData::AddToMessage(Message& m) const {
  return Data::AddToMessage(m) && m.AddUInt8Array(m_members.GetData(), m_members.GetSize());
}

bool DynamicData::ExtractFromMessage(Message& m) {
  if (!Data::ExtractFromMessage(m)) return false;
  const uint32_t left = m.GetBytesLeft();
  m_members.Clear();
  return m_members.SetSize(left) && m.ExtractUInt8Array(m_members.GetData(), left);
}

AnyDataAdapter* AnyDataAdapter::s_current = nullptr;

AnyDataAdapter& AnyDataAdapter::GetInstance() {
  static AnyDataAdapter adapter;
  return adapter;
}

void AnyDataAdapter::NameDynamic(Data* object, const String& name) {
  if (auto* dynamic = dynamic_cast<DynamicData*>(object)) dynamic->SetTypeName(name);
}

}  // namespace Kit
