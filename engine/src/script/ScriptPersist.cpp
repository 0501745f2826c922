#include "script/ScriptPersist.h"

#include <cstring>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "script/ScriptClass.h"
#include "script/ScriptObject.h"
#include "script/ScriptPackage.h"

namespace vrk {

namespace {

// Stamp, class count and the four area counts.
constexpr uint32_t kHeaderBytes = 4 + 2 + 4 * 2;

}  // namespace

void ScriptPersistImage::Clear() {
  stamp_ = 0;
  classCount_ = 0;
  for (uint16_t& count : counts_) count = 0;
  addresses_.Clear();
}

bool ScriptPersistImage::Read(ResourceInput& input) {
  Clear();
  input.Align(4);
  if (input.GetLimitRemaining() < kHeaderBytes) {
    ReportError("Script persistent data: image header cut short (%u of %u bytes)\n", input.GetLimitRemaining(),
                kHeaderBytes);
    return false;
  }
  const int32_t stamp = input.ReadI32();
  const uint16_t classCount = input.ReadU16();
  uint16_t counts[kAreaCount];
  uint32_t words = 0;
  for (uint16_t& count : counts) {
    count = input.ReadU16();
    words += count;
  }
  // The words are checked against the bytes that are there before anything
  // is reserved for them.
  input.Align(4);
  const uint32_t left = input.GetLimitRemaining();
  if (left / 4 < words) {
    ReportError("Script persistent data: the image promises %u address words but holds %u bytes\n", words, left);
    return false;
  }
  if (!addresses_.Reserve(static_cast<int>(words))) {
    ReportError("Script persistent data: no memory for %u address words\n", words);
    return false;
  }
  for (uint32_t i = 0; i < words; ++i) addresses_.Add(static_cast<uint32_t>(input.ReadI32()));
  stamp_ = stamp;
  classCount_ = classCount;
  for (int area = 0; area < kAreaCount; ++area) counts_[area] = counts[area];
  return true;
}

int32_t ScriptPersistImage::GetValueSize() const {
  int32_t size = 0;
  for (int area = 0; area < kAreaCount; ++area) size += static_cast<int32_t>(kAreaWidth[area] * counts_[area]);
  return size;
}

ScriptPersistView::ScriptPersistView(ScriptPersistImage* image) : image_(image) {
  if (image == nullptr) return;
  const uint32_t* words = image->GetAddresses().Data();
  uint32_t first = 0;
  for (int area = 0; area < ScriptPersistImage::kAreaCount; ++area) {
    addresses_[area] = words ? words + first : nullptr;
    first += image->GetCount(area);
  }
}

ScriptPersistView::~ScriptPersistView() = default;

void ScriptPersistView::SetValues(const void* block) {
  const uint8_t* values = static_cast<const uint8_t*>(block);
  ScriptPersistImage* image = image_.Get();
  uint32_t first = 0;
  for (int area = 0; area < ScriptPersistImage::kAreaCount; ++area) {
    values_[area] = values ? values + first : nullptr;
    if (image) first += ScriptPersistImage::kAreaWidth[area] * image->GetCount(area);
  }
}

bool ScriptPersistView::Apply(ScriptPackage* package) { return Transfer(package, nullptr); }

bool ScriptPersistView::Collect(ScriptPackage* package, void* block) {
  SetValues(block);
  return Transfer(package, static_cast<uint8_t*>(block));
}

// Moves every value between the block and the first live object of its
// class: into the objects when out is null, else out of them into out (the
// block the values were set from).
bool ScriptPersistView::Transfer(ScriptPackage* package, uint8_t* out) {
  ScriptPersistImage* image = image_.Get();
  if (image == nullptr || package == nullptr) return false;
  const uint32_t stamp = package->GetStamp();
  if (stamp == 0 || stamp != static_cast<uint32_t>(image->GetStamp())) return false;
  for (int area = 0; area < ScriptPersistImage::kAreaCount; ++area) {
    if (image->GetCount(area) != 0 && (!addresses_[area] || !values_[area])) {
      ReportError("Script persistent data: no values given for package '%s'; nothing %s\n",
                  package->GetName().GetText(), out ? "collected" : "applied");
      return false;
    }
  }

  // The classes by index, in a table on the scratch stack.
  Alloc::EnsureInit();
  Stack* scratch = Alloc::s_scratchStack;
  const bool marked = scratch->PushMark();
  const uint32_t classCount = image->GetClassCount();
  auto* classes = static_cast<console::Ptr32<ScriptClass>*>(
      scratch->Alloc(classCount * sizeof(console::Ptr32<ScriptClass>), kMemMisc));
  if (classes == nullptr) {
    if (marked) scratch->PopMark();
    ReportError("Script persistent data: no memory for a table of %u classes; nothing %s\n", classCount,
                out ? "collected" : "applied");
    return false;
  }
  std::memset(static_cast<void*>(classes), 0, classCount * sizeof(console::Ptr32<ScriptClass>));
  for (const ScriptPackage::ClassEntry& entry : package->Classes()) {
    if (entry.cls != nullptr && entry.cls->GetIndex() < classCount) classes[entry.cls->GetIndex()] = entry.cls;
  }

  int mismatched = 0;
  const uint8_t* base = values_[0].get();
  for (int area = 0; area < ScriptPersistImage::kAreaCount; ++area) {
    const uint32_t width = ScriptPersistImage::kAreaWidth[area];
    const uint32_t* words = addresses_[area].get();
    const uint8_t* values = values_[area].get();
    for (uint32_t i = 0; i < image->GetCount(area); ++i) {
      const uint32_t word = words[i];
      const uint16_t index = ScriptPersistImage::GetClassIndex(word);
      ScriptClass* cls = index < classCount ? classes[index].get() : nullptr;
      ScriptObject* object = cls ? cls->GetFirstObject() : nullptr;
      if (object == nullptr) continue;
      const ScriptClass* owner = cls;
      for (uint32_t d = ScriptPersistImage::GetDepth(word); d > 0 && owner != nullptr; --d) owner = owner->GetParent();
      const uint32_t variable = ScriptPersistImage::GetVariableIndex(word);
      uint8_t* data = object->GetInstanceData();
      const ScriptClass* objectClass = object->GetClass();
      if (owner == nullptr || variable >= static_cast<uint32_t>(owner->Variables().GetCount()) ||
          data == nullptr || objectClass == nullptr) {
        ++mismatched;
        continue;
      }
      const uint32_t offset = owner->Variables()[static_cast<int>(variable)].GetOffset();
      if (offset + width > objectClass->GetInstanceSize()) {
        ++mismatched;
        continue;
      }
      if (out != nullptr) {
        std::memcpy(out + (values - base) + i * width, data + offset, width);
      } else {
        std::memcpy(data + offset, values + i * width, width);
      }
    }
  }
  if (marked) scratch->PopMark();
  if (mismatched != 0) {
    ReportError("Script persistent data: %d saved values of package '%s' match no variable; skipped\n", mismatched,
                package->GetName().GetText());
  }
  return true;
}

}  // namespace vrk
