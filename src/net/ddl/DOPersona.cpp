#include <cstring>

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

vrk::UTF8String DOPersona::ShownText(const char* bytes, int32_t length) {
  vrk::UTF8String shown;
  if (bytes == nullptr) return shown;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
  const uint8_t* const end = p + (length > 0 ? length : 0);
  while (p < end && shown.Count() < kMaxShownLength) {
    const int n = vrk::UTF8SequenceLength(*p);
    bool valid = n > 0 && n <= end - p;
    for (int i = 1; valid && i < n; ++i) valid = (p[i] & 0xC0) == 0x80;
    const int32_t v = valid ? vrk::UTF8DecodeSequence(reinterpret_cast<const char*>(p), n) : -1;
    const bool printable = v >= 0x20 && v != 0x7F && !(v >= 0x80 && v < 0xA0) && !(v >= 0xD800 && v < 0xE000) &&
                           vrk::UTF8EncodedLength(static_cast<uint32_t>(v)) == n;
    shown.AppendCodePoint(printable ? static_cast<uint32_t>(v) : static_cast<uint32_t>('?'));
    p += valid ? n : 1;
  }
  return shown;
}

vrk::UTF8String DOPersona::GetShownUserName() const {
  const Kit::String& name = ds_description.m_userName;
  return ShownText(name.CStr(), static_cast<int32_t>(std::strlen(name.CStr())));
}

vrk::UTF8String DOPersona::GetShownClanTag() const {
  const vrk::UTF8String& tag = ds_description.m_clanTag.text;
  return ShownText(tag.CStr(), tag.ByteLength());
}

vrk::UTF8String DOPersona::GetDisplayName() const {
  const vrk::UTF8String tag = GetShownClanTag();
  vrk::UTF8String shown;
  if (tag.ByteLength() > 0) {
    shown.AppendCodePoint(kTagMark);
    shown += tag;
    shown.AppendCodePoint(kTagMark);
  }
  shown += GetShownUserName();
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
