#include "script/NativeType.h"

#include <algorithm>

#include "foundation/DebugOutput.h"
#include "script/ScriptClass.h"
#include "script/ScriptObject.h"

namespace vrk {

// ---------------------------------------------------------------------------
// NativeType

NativeType::NativeType(const SymbolPair& packageName, const SymbolPair& typeName)
    : packageName_(packageName), typeName_(typeName) {}

NativeType::NativeType(const SymbolPair& packageName, const SymbolPair& typeName, int32_t valueSize,
                       int32_t alignment, uint8_t attach)
    : packageName_(packageName),
      typeName_(typeName),
      isValueType_(1),
      attach_(attach),
      valueSize_(valueSize),
      alignment_(alignment) {}

// Classes hold their native type, so no class refers to a type that dies.
NativeType::~NativeType() = default;

const char* NativeType::GetText() const { return ""; }

bool NativeType::Bind(ScriptClass* cls) {
  if (cls == nullptr) {
    ReportError("NativeType '%s': bind to no class refused\n", typeName_.GetKey().GetText());
    return false;
  }
  boundClass_ = cls;
  bindResult_ = 1;
  cls->SetNativeType(this);
  return true;
}

ScriptObject* NativeType::CreateObject(ScriptClass* cls) {
  if (isValueType_ != 0 || cls == nullptr) return nullptr;
  return new ScriptObject(cls);
}

void NativeType::ConstructValue(void*, const void*) {}
void NativeType::DestroyValue(void*) {}
void NativeType::CopyValue(void*, const void*) {}
void NativeType::AttachValue(void*, ScriptObject*, ScriptFunction*) {}

bool NativeType::NewConstantFromText(void** constant, const char*) {
  if (constant != nullptr) *constant = nullptr;
  return true;
}

void NativeType::DeleteConstant(void*) {}
void* NativeType::NewConstantFromStream(ResourceInput&) { return nullptr; }

bool NativeType::StoreCallback(int32_t index, NativeFunction callback, bool latent) {
  ScriptClass* cls = boundClass_.get();
  if (cls == nullptr) {
    ReportError("NativeType '%s': function %d bound before the type was bound to a class\n",
                typeName_.GetKey().GetText(), index);
    return false;
  }
  ScriptFunction* function = cls->GetFunction(index);
  if (function == nullptr) {
    ReportError("NativeType '%s': function index %d is outside the %d functions of class '%s'\n",
                typeName_.GetKey().GetText(), index, cls->Functions().GetCount(), cls->GetName().GetKey().GetText());
    return false;
  }
  function->nativeCallback = callback;
  function->latent = latent ? 1 : 0;
  return true;
}

bool NativeType::BindFunction(int32_t index, NativeFunction callback) { return StoreCallback(index, callback, false); }

bool NativeType::BindFunctionB(int32_t index, LatentNativeFunction callback) {
  return StoreCallback(index, AsNative(callback), true);
}

// ---------------------------------------------------------------------------
// NativeTypeRegistry

NativeTypeRegistry::NativeTypeRegistry() : byClass_(kVrkScriptCategory), byValue_(32, kVrkScriptCategory) {
  plainDefault_ = new (kVrkScriptCategory) NativeType(SymbolPair(), SymbolPair());
  nativeDefault_ = new (kVrkScriptCategory) NativeType(SymbolPair(), SymbolPair(), 1, 1, 0);
}

NativeTypeRegistry::~NativeTypeRegistry() { Clear(); }

int NativeTypeRegistry::LowerBoundClass(uint16_t package, uint16_t className) const {
  const ClassEntry* first = byClass_.begin();
  const ClassEntry* at = std::lower_bound(first, byClass_.end(), 0, [&](const ClassEntry& e, int) {
    const uint16_t p = e.package.GetIndex();
    return p < package || (p == package && e.className.GetIndex() < className);
  });
  return static_cast<int>(at - first);
}

int NativeTypeRegistry::LowerBoundValue(uint16_t name) const {
  const ValueEntry* first = byValue_.begin();
  const ValueEntry* at = std::lower_bound(first, byValue_.end(), name,
                                          [](const ValueEntry& e, uint16_t n) { return e.name.GetIndex() < n; });
  return static_cast<int>(at - first);
}

void NativeTypeRegistry::AddNativeType(NativeType* type) {
  if (type == nullptr) return;
  RefPtr<NativeType> keep(type);  // an unowned type lives through the replacements below
  const Symbol& package = type->GetPackageName().GetKey();
  const Symbol& name = type->GetTypeName().GetKey();

  int i = LowerBoundClass(package.GetIndex(), name.GetIndex());
  if (i < byClass_.GetCount() && byClass_[i].package == package && byClass_[i].className == name) {
    byClass_[i].type = type;
  } else {
    const int before = byClass_.GetCount();
    if (byClass_.Add(ClassEntry{package, name, type}) == before) {
      ReportError("NativeType: no memory to register '%s'\n", name.GetText());
      return;
    }
    std::rotate(byClass_.begin() + i, byClass_.end() - 1, byClass_.end());
  }

  if (type->GetValueSize() == 0) return;
  i = LowerBoundValue(name.GetIndex());
  if (i < byValue_.GetCount() && byValue_[i].name == name) {
    byValue_[i].type = type;
  } else {
    const int before = byValue_.GetCount();
    if (byValue_.Add(ValueEntry{name, type}) == before) {
      ReportError("NativeType: no memory to register value type '%s'\n", name.GetText());
      return;
    }
    std::rotate(byValue_.begin() + i, byValue_.end() - 1, byValue_.end());
  }
}

NativeType* NativeTypeRegistry::FindNativeType(const Symbol& package, const Symbol& className) const {
  const int i = LowerBoundClass(package.GetIndex(), className.GetIndex());
  if (i < byClass_.GetCount() && byClass_[i].package == package && byClass_[i].className == className) {
    return byClass_[i].type.Get();
  }
  return nullptr;
}

NativeType* NativeTypeRegistry::FindValueType(const Symbol& name) const {
  const int i = LowerBoundValue(name.GetIndex());
  return i < byValue_.GetCount() && byValue_[i].name == name ? byValue_[i].type.Get() : nullptr;
}

NativeType* NativeTypeRegistry::SelectForClass(const Symbol& package, const Symbol& className,
                                               NativeType* parentType, bool nativeClass) const {
  if (NativeType* type = FindNativeType(package, className)) return type;
  if (parentType != nullptr) return parentType;
  return nativeClass ? GetNativeDefault() : GetPlainDefault();
}

void NativeTypeRegistry::Clear() {
  byClass_.Clear();
  byValue_.Clear();
}

}  // namespace vrk
