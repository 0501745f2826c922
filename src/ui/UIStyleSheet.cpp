#include "ui/UIStyleSheet.h"

#include <cstring>
#include <vector>

#include "foundation/DebugOutput.h"

vrk::RefPtr<vrk::TuneData> UIStyleSheet::s_record;

namespace {

constexpr uint32_t kEntrySize[UIStyleSheet::kCollectionCount] = {
    UIStyleSheet::kModelStyleSize, UIStyleSheet::kAnimationSetStyleSize, UIStyleSheet::kAnimationStyleSize,
    UIStyleSheet::kClanColoursSize};

// The animation sets read at load, in the order of their entries.
std::vector<vrk::RefPtr<UIAnimationSet>>& Sets() {
  static std::vector<vrk::RefPtr<UIAnimationSet>> sets;
  return sets;
}

const UIAnimationSet* LookupStyle(const vrk::Symbol& style) { return UIStyleSheet::FindAnimationSet(style); }

// The array of one collection (an invalid view when the header does not
// fit or the array does not fit its block).
bool ReadCollection(const UIRecord& whole, int which, UIRecord& array, uint32_t& count) {
  const uint32_t slot = static_cast<uint32_t>(which) * 8;
  return whole.Word(slot + 4, count) && whole.Array(slot, count, kEntrySize[which], array);
}

}  // namespace

bool UIStyleSheet::Load() {
  vrk::TuneDataType* type = vrk::GetTuneDataType();
  // A data set without a style sheet simply has no styles.
  vrk::TuneData* record = type != nullptr ? vrk::FindTuneData(type, vrk::Symbol(kTuneName)) : nullptr;
  return LoadFrom(record);
}

bool UIStyleSheet::LoadFrom(vrk::TuneData* record) {
  Release();
  if (record == nullptr) return false;
  const char* why = nullptr;
  if (!Check(UIRecord::Of(record), why)) {
    vrk::ReportError("UIStyleSheet: %s\n", why);
    Sets().clear();
    return false;
  }
  s_record = vrk::RefPtr<vrk::TuneData>(record);
  UIAnimation::SetStyleLookup(&LookupStyle);
  return true;
}

// Every array fits, every entry's name ends inside the block and every
// animation set reads; the sets are kept for the animation players.
bool UIStyleSheet::Check(const UIRecord& whole, const char*& why) {
  if (whole.GetRemaining() < kHeaderSize) return (why = "record shorter than its header"), false;
  for (int which = 0; which < kCollectionCount; ++which) {
    UIRecord array;
    uint32_t count = 0;
    if (!ReadCollection(whole, which, array, count)) return (why = "an entry array outside its block"), false;
    for (uint32_t i = 0; i < count; ++i) {
      const UIRecord entry = array.Element(i, kEntrySize[which]);
      const char* name = nullptr;
      if (!entry.String(0, name) || name == nullptr) return (why = "an entry without a name in its block"), false;
      if (which != kAnimationSetStyles) continue;
      UIAnimationSet* set = UIAnimationSet::Read(entry.Element(1, 4), name);
      if (set == nullptr) return (why = "an animation-set style that does not read"), false;
      Sets().emplace_back(set);
    }
  }
  return true;
}

void UIStyleSheet::Release() {
  if (s_record.Get() != nullptr) UIAnimation::SetStyleLookup(nullptr);
  s_record = vrk::RefPtr<vrk::TuneData>();
  Sets().clear();
}

UIRecord UIStyleSheet::Find(Collection which, const char* name) {
  if (s_record.Get() == nullptr || name == nullptr) return UIRecord();
  UIRecord array;
  uint32_t count = 0;
  if (!ReadCollection(UIRecord::Of(s_record.Get()), which, array, count)) return UIRecord();
  for (uint32_t i = 0; i < count; ++i) {
    const UIRecord entry = array.Element(i, kEntrySize[which]);
    const char* entryName = nullptr;
    if (entry.String(0, entryName) && entryName != nullptr && std::strcmp(entryName, name) == 0) return entry;
  }
  return UIRecord();
}

UIRecord UIStyleSheet::FindModelStyle(const char* name) { return Find(kModelStyles, name); }
UIRecord UIStyleSheet::FindAnimationSetStyle(const char* name) { return Find(kAnimationSetStyles, name); }
UIRecord UIStyleSheet::FindAnimationStyle(const char* name) { return Find(kAnimationStyles, name); }
UIRecord UIStyleSheet::FindClanColours(const char* name) { return Find(kClanColours, name); }

const UIAnimationSet* UIStyleSheet::FindAnimationSet(const vrk::Symbol& name) {
  if (s_record.Get() == nullptr) return nullptr;
  UIRecord array;
  uint32_t count = 0;
  if (!ReadCollection(UIRecord::Of(s_record.Get()), kAnimationSetStyles, array, count)) return nullptr;
  for (uint32_t i = 0; i < count && i < Sets().size(); ++i) {
    const char* entryName = nullptr;
    if (array.Element(i, kAnimationSetStyleSize).String(0, entryName) && entryName != nullptr &&
        std::strcmp(entryName, name.GetText()) == 0)
      return Sets()[i].Get();
  }
  return nullptr;
}
