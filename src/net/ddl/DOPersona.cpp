#include "kit/ObjDup/DOOperation.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "net/ddl/GameDDL.h"

namespace {

DOPersona::Hooks s_hooks;

// The mark on either side of a clan tag (U+2022).
constexpr uint32_t kTagMark = 0x2022;

// Those in the store but the one going.
uint32_t CountPersonas(Kit::DOHandle going) {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  if (store == nullptr) return 0;
  uint32_t n = 0;
  const Kit::Selection& all = store->GetAllDOs();
  for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h))
    if (h != going && h.IsA(Kit::_DO_DOPersona::s_uiClassID) && all.Find(h) != nullptr) ++n;
  return n;
}

}  // namespace

void DOPersona::SetHooks(const Hooks& hooks) { s_hooks = hooks; }

void DOPersona::SetTeam(int8_t team) {
  if (!IsADuplicationMaster() || ds_team.m_value == team) return;
  ds_team.m_value = team;
  ds_team.MarkChanged();
  RequestUpdate(&ds_team);
}

vrk::UTF8String DOPersona::GetDisplayName() const {
  const vrk::UTF8String& tag = ds_description.m_clanTag.text;
  vrk::UTF8String shown;
  if (tag.ByteLength() > 0) {
    shown.AppendCodePoint(kTagMark);
    shown += tag;
    shown.AppendCodePoint(kTagMark);
  }
  shown += vrk::UTF8String(ds_description.m_userName.CStr());
  return shown;
}

void DOPersona::OnOperationBegin(Kit::DOOperation* operation) {
  Kit::_DO_DOPersona::OnOperationBegin(operation);
  if (operation->GetType() == Kit::RemoveFromStoreOperation::kType && s_hooks.left != nullptr) s_hooks.left(*this);
}

void DOPersona::OnOperationEnd(Kit::DOOperation* operation) {
  Kit::_DO_DOPersona::OnOperationEnd(operation);
  if (operation->GetType() == Kit::AddToStoreOperation::kType) {
    // Those already in the match when the local participant came are not
    // news; nor is anyone before the local persona exists.
    const Kit::DOHandle local = s_hooks.localPersona != nullptr ? s_hooks.localPersona() : Kit::DOHandle();
    if (!local.IsNull() && GetHandle().GetValue() > local.GetValue() && s_hooks.joined != nullptr) s_hooks.joined(*this);
    return;
  }
  if (operation->GetType() != Kit::RemoveFromStoreOperation::kType) return;
  if (s_hooks.purgeScores != nullptr) s_hooks.purgeScores();
  if (CountPersonas(GetHandle()) == 1 && s_hooks.alone != nullptr) s_hooks.alone();
}
