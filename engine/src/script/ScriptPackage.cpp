#include "script/ScriptPackage.h"

#include <algorithm>
#include <vector>

#include "foundation/DebugOutput.h"
#include "foundation/SymbolTable.h"

namespace vrk {

namespace {

// Live packages sorted by name index. Bookkeeping only: no references.
std::vector<ScriptPackage*>& PackageTable() {
  static std::vector<ScriptPackage*> table;
  return table;
}

std::vector<ScriptPackage*>::iterator PackageSlot(uint16_t index) {
  auto& table = PackageTable();
  return std::lower_bound(table.begin(), table.end(), index,
                          [](const ScriptPackage* p, uint16_t i) { return p->GetName().GetIndex() < i; });
}

// Reads from an untrusted body: every value is checked against the bytes
// left before it is read, and every name must be a symbol of the chunk.
class CheckedReader {
 public:
  explicit CheckedReader(ResourceInput& input) : input_(input) {}

  bool U16(uint16_t& out) {
    if (!Fits(2)) return false;
    out = input_.ReadU16();
    return true;
  }
  bool U32(uint32_t& out) {
    if (!Fits(4)) return false;
    out = static_cast<uint32_t>(input_.ReadI32());
    return true;
  }
  // A 16-bit index that must name a symbol of the chunk's list.
  bool Name(Symbol& out) {
    uint16_t index = 0;
    if (!Fits(2)) return false;
    const SymbolTable* table = input_.GetSymbolTable();
    index = input_.ReadU16();
    if (table == nullptr || index >= table->GetCount()) return false;
    out = table->GetAt(index);
    return !out.IsEmpty();
  }
  // True when n more 16-bit values fit in what is left (for counts).
  bool FitsU16s(uint32_t n) {
    const uint32_t pad = input_.GetPosition() & 1u;
    return static_cast<uint64_t>(pad) + 2ull * n <= input_.GetLimitRemaining();
  }
  // True when the body has been read to its last byte.
  bool AtEnd() const { return input_.GetLimitRemaining() == 0; }

 private:
  bool Fits(uint32_t size) {
    const uint32_t pad = (size - (input_.GetPosition() & (size - 1))) & (size - 1);
    return static_cast<uint64_t>(pad) + size <= input_.GetLimitRemaining();
  }

  ResourceInput& input_;
};

// The body's fields, checked before anything is created.
struct PackageBody {
  uint32_t stamp = 0;
  std::vector<Symbol> imports;
  std::vector<Symbol> classes;
};

const char* ReadBody(CheckedReader& in, PackageBody& body, bool restFollows) {
  uint16_t count = 0;
  if (!in.U32(body.stamp)) return "the stamp is cut short";
  if (!in.U16(count)) return "the import count is cut short";
  if (!in.FitsU16s(count)) return "the import count passes the end of the body";
  for (uint16_t i = 0; i < count; ++i) {
    Symbol name;
    if (!in.Name(name)) return "an import names no symbol of the chunk";
    body.imports.push_back(name);
  }
  if (!in.U16(count)) return "the class count is cut short";
  if (!in.FitsU16s(count)) return "the class count passes the end of the body";
  for (uint16_t i = 0; i < count; ++i) {
    Symbol name;
    if (!in.Name(name)) return "a class names no symbol of the chunk";
    body.classes.push_back(name);
  }
  // A count that does not match the lists leaves bytes behind.
  if (!restFollows && !in.AtEnd()) return "the body goes on past its class list";
  return nullptr;
}

}  // namespace

ScriptPackage::ScriptPackage(const Symbol& name) : name_(name) {
  auto& table = PackageTable();
  auto slot = PackageSlot(name.GetIndex());
  if (slot != table.end() && (*slot)->GetName() == name) return;
  table.insert(slot, this);
  registered_ = true;
}

ScriptPackage::~ScriptPackage() {
  if (registered_) {
    auto& table = PackageTable();
    auto slot = PackageSlot(name_.GetIndex());
    if (slot != table.end() && *slot == this) table.erase(slot);
  }
  imports_.Clear();
}

void ScriptPackage::AddImport(ScriptPackage* package) { imports_.Add(RefPtr<ScriptPackage>(package)); }

int ScriptPackage::LowerBound(uint16_t index) const {
  int lo = 0;
  int hi = classes_.GetCount();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (classes_[mid].name.GetIndex() < index) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

bool ScriptPackage::SetClass(const Symbol& name, ScriptClass* cls) {
  const int at = LowerBound(name.GetIndex());
  if (at < classes_.GetCount() && classes_[at].name == name) {
    classes_[at].cls = cls;
    return true;
  }
  const int before = classes_.GetCount();
  classes_.Add(ClassEntry{name, cls});
  if (classes_.GetCount() == before) return false;
  // Move the new entry down to its sorted place.
  for (int i = classes_.GetCount() - 1; i > at; --i) std::swap(classes_[i], classes_[i - 1]);
  return true;
}

bool ScriptPackage::FindOwnClass(const Symbol& name, ScriptClass** out) const {
  const int at = LowerBound(name.GetIndex());
  if (at >= classes_.GetCount() || !(classes_[at].name == name)) return false;
  if (out) *out = classes_[at].cls;
  return true;
}

ScriptClass* ScriptPackage::FindClass(const Symbol& name) const {
  if (name.IsEmpty()) return nullptr;
  std::vector<const ScriptPackage*> queue{this};
  for (size_t next = 0; next < queue.size(); ++next) {
    ScriptClass* found = nullptr;
    if (queue[next]->FindOwnClass(name, &found)) return found;
    for (const RefPtr<ScriptPackage>& import : queue[next]->imports_) {
      const ScriptPackage* p = import.Get();
      // Empty imports are passed over; a package already queued is not
      // searched twice (that ends import cycles).
      if (p != nullptr && std::find(queue.begin(), queue.end(), p) == queue.end()) queue.push_back(p);
    }
  }
  return nullptr;
}

ScriptPackage* ScriptPackage::FindPackage(const Symbol& name) {
  auto slot = PackageSlot(name.GetIndex());
  if (slot == PackageTable().end() || !((*slot)->GetName() == name)) return nullptr;
  return *slot;
}

RefPtr<ScriptPackage> ScriptPackage::FindPackageCounted(const Symbol& name) {
  return RefPtr<ScriptPackage>(FindPackage(name));
}

ScriptClass* ScriptPackage::FindClass(const Symbol& package, const Symbol& cls) {
  const ScriptPackage* found = FindPackage(package);
  return found ? found->FindClass(cls) : nullptr;
}

int ScriptPackage::GetPackageCount() { return static_cast<int>(PackageTable().size()); }

ScriptPackageType::ScriptPackageType() : ::ResourceType("bpackage") {}

RefObject* ScriptPackageType::Read(ResourceInput& input, const Symbol& name) { return ReadPackage(input, name); }

RefObject* ScriptPackageType::Find(const Symbol& name) { return ScriptPackage::FindPackage(name); }

ScriptPackage* ScriptPackageType::ReadPackage(ResourceInput& input, const Symbol& name, bool restFollows) {
  CheckedReader in(input);
  uint16_t version = 0;
  if (!in.U16(version) || version != kVersion) {
    ReportError("Invalid version for script package '%s'.  Big file is out of date.\n", name.GetText());
    return nullptr;
  }
  if (ScriptPackage* existing = ScriptPackage::FindPackage(name)) return existing;
  if (name.IsEmpty()) {
    ReportError("Script package without a name refused.\n");
    return nullptr;
  }

  PackageBody body;
  if (const char* why = ReadBody(in, body, restFollows)) {
    ReportError("Script package '%s' is damaged (%s); not loaded.\n", name.GetText(), why);
    return nullptr;
  }

  ScriptPackage* package = new (kScriptTypeCategory) ScriptPackage(name);
  if (package == nullptr) {
    ReportError("Script package '%s': out of memory.\n", name.GetText());
    return nullptr;
  }
  for (const Symbol& import : body.imports) {
    // A package importing itself would hold a reference to itself and never
    // go; that import stays an empty entry, like one not loaded yet.
    package->AddImport(import == name ? nullptr : ScriptPackage::FindPackage(import));
  }
  for (const Symbol& cls : body.classes) package->SetClass(cls, nullptr);
  package->SetStamp(body.stamp);
  return package;
}

}  // namespace vrk
