#include "kit/ObjDup/DOHandle.h"

#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DOClass.h"
#include "kit/ObjDup/WKHandle.h"
#include "kit/Plugins/Message.h"

namespace Kit {

bool DOHandle::IsAKindOf(uint32_t classId) const {
  const DOClass* c = DOClass::FindDOClass(GetClassID());
  return c != nullptr && c->IsAKindOf(classId);
}

bool DOHandle::IsACoreDO() const { return GetClassID() < DDLDeclarations::GetFirstUserClassID(); }

bool DOHandle::IsAWellKnown() const { return WKHandle::IsWellKnown(*this); }

const char* DOHandle::GetClassName() const {
  const DOClass* c = DOClass::FindDOClass(GetClassID());
  return c != nullptr ? c->GetClassName() : "Invalid DOClass";
}

bool DOHandle::AddToMessage(Message* message) const {
  return message != nullptr && message->AddInt32(static_cast<int32_t>(value_));
}

bool DOHandle::AddToMessageAsArray(Message* message) const {
  return message != nullptr && message->AddUInt32Array(&value_, 1);
}

bool DOHandle::ExtractFromMessage(Message* message) {
  int32_t v = 0;
  if (message == nullptr || !message->ExtractInt32(v)) return false;
  value_ = static_cast<uint32_t>(v);
  return true;
}

}  // namespace Kit
