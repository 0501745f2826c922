#include "game/scripting/GameScriptTypes.h"

#include <cstring>
#include <new>

#include "foundation/Alloc.h"
#include "game/scripting/ValueScriptNatives.h"
#include "game/scripting/Vx2CreatureScript.h"
#include "script/ScriptType.h"
#include "script/ScriptVM.h"
#include "world/scripts/EngineNativeTypes.h"

namespace game {

namespace {

const char* const kClassNames[kScriptClassNameCount] = {
    "keycode",           "native",           "objective",          "monsterscript",     "door",
    "dialogscript",      "hudmessage",       "login",              "mapname",           "nanokey",
    "vx2creaturescript", "objectivemarker",  "computerscript",     "detectorscript",    "eballscript",
    "dispatcherscript",  "giantmortarscript", "generatorscript",   "globaldatascript",  "memorialwallscript",
    "missiondatascript", "signalfacescript", "simpledetectorscript", "spiderbotscript", "splinerscript"};

vrk::Symbol* g_names = nullptr;

vrk::SymbolPair Pair(ScriptClassName name) { return vrk::SymbolPair(ScriptClassNameSymbol(name)); }

// Value types: their size, alignment 4, flag 0.
class GameValueType : public vrk::NativeType {
 public:
  GameValueType(ScriptClassName name, int32_t size) : vrk::NativeType(Pair(kNative), Pair(name), size, 4, 0) {}
  // Value types have no instances.
  vrk::ScriptObject* CreateObject(vrk::ScriptClass*) override { return nullptr; }
};

// Symbol initialisers: a 2-byte block (category Script Type) holding one
// counted symbol.
vrk::Symbol* NewSymbolBlock() {
  vrk::Alloc::EnsureInit();
  void* p = vrk::Alloc::s_defAllocator->Alloc(sizeof(vrk::Symbol), vrk::kScriptTypeCategory);
  return p ? ::new (p) vrk::Symbol() : nullptr;
}
void FreeSymbolBlock(void* block) {
  if (block == nullptr) return;
  static_cast<vrk::Symbol*>(block)->~Symbol();
  vrk::Alloc::s_defAllocator->Free(block);
}
bool ParseSymbolBlock(void** result, const char* text) {
  if (result == nullptr) return false;
  vrk::Symbol* block = NewSymbolBlock();
  *result = block;
  if (block == nullptr) return false;
  bool ok = false;
  vrk::MakeSymbolConstant(block, &ok, text);
  return ok;
}
void* ReadSymbolBlock(vrk::ResourceInput& input) {
  vrk::Symbol* block = NewSymbolBlock();
  if (block != nullptr) vrk::ReadSymbolConstant(block, input);
  return block;
}

// keycode, objective, login, mapname, nanokey, objectivemarker.
class NTSymbolValue : public GameValueType {
 public:
  explicit NTSymbolValue(ScriptClassName name) : GameValueType(name, 2) {}
  void ConstructValue(void* value, const void* constant) override {
    ::new (value) vrk::Symbol(constant ? *static_cast<const vrk::Symbol*>(constant) : vrk::Symbol());
  }
  void DestroyValue(void* value) override { static_cast<vrk::Symbol*>(value)->~Symbol(); }
  void CopyValue(void* destination, const void* source) override {
    auto& to = *static_cast<vrk::Symbol*>(destination);
    const auto& from = *static_cast<const vrk::Symbol*>(source);
    if (to != from) to = from;
  }
  bool NewConstantFromText(void** constant, const char* text) override { return ParseSymbolBlock(constant, text); }
  void DeleteConstant(void* constant) override { FreeSymbolBlock(constant); }
  void* NewConstantFromStream(vrk::ResourceInput& input) override { return ReadSymbolBlock(input); }
};

// objective and objectivemarker: symbol values with natives.
class NTObjectiveValue : public NTSymbolValue {
 public:
  explicit NTObjectiveValue(ScriptClassName name) : NTSymbolValue(name), name_(name) {}
  bool Bind(vrk::ScriptClass* cls) override {
    if (!vrk::NativeType::Bind(cls)) return false;
    if (name_ == kObjective) {
      BindObjectiveNatives(this);
    } else {
      BindObjectiveMarkerNatives(this);
    }
    return GetBindResult();
  }

 private:
  ScriptClassName name_;
};

// "door": the named creature reference; its initialiser is the name.
class NTNamedCreature : public GameValueType {
 public:
  NTNamedCreature() : GameValueType(kDoor, sizeof(NamedCreatureValue)) {}
  bool Bind(vrk::ScriptClass* cls) override {
    if (!vrk::NativeType::Bind(cls)) return false;
    BindDoorNatives(this);
    return GetBindResult();
  }
  void ConstructValue(void* value, const void* constant) override {
    auto* door = ::new (value) NamedCreatureValue;
    if (constant != nullptr) door->name = *static_cast<const vrk::Symbol*>(constant);
  }
  void DestroyValue(void* value) override {
    auto* door = static_cast<NamedCreatureValue*>(value);
    vrk::HandleEntry* entry = door->entry.get();
    door->~NamedCreatureValue();
    if (entry != nullptr) vrk::HandleData::ReleaseEntry(entry);
  }
  void CopyValue(void* destination, const void* source) override {
    auto* to = static_cast<NamedCreatureValue*>(destination);
    const auto* from = static_cast<const NamedCreatureValue*>(source);
    if (to == from) return;
    if (vrk::HandleEntry* entry = from->entry.get()) vrk::HandleData::AddRef(vrk::HandleData::GetHandle(entry));
    if (vrk::HandleEntry* old = to->entry.get()) vrk::HandleData::ReleaseEntry(old);
    to->entry = from->entry;
    to->name = from->name;
    to->lookedUp = from->lookedUp;
  }
  bool NewConstantFromText(void** constant, const char* text) override { return ParseSymbolBlock(constant, text); }
  void DeleteConstant(void* constant) override { FreeSymbolBlock(constant); }
  void* NewConstantFromStream(vrk::ResourceInput& input) override { return ReadSymbolBlock(input); }
};

// hudmessage: one byte that holds nothing.
class NTEmptyValue : public GameValueType {
 public:
  explicit NTEmptyValue(ScriptClassName name) : GameValueType(name, 1) {}
  void ConstructValue(void*, const void*) override {}
  void DestroyValue(void*) override {}
  void CopyValue(void*, const void*) override {}
};

const DialogScriptValueOps* g_dialogOps = nullptr;

// hudmessage: its natives forward to the player HUD.
class NTHudMessage : public NTEmptyValue {
 public:
  NTHudMessage() : NTEmptyValue(kHudMessage) {}
  bool Bind(vrk::ScriptClass* cls) override {
    if (!vrk::NativeType::Bind(cls)) return false;
    BindHudMessageNatives(this);
    return GetBindResult();
  }
};

// dialogscript: a reference to a dialog script. Its initialiser is a
// reference made from the script's name (text or a symbol of the stream),
// so a script a package names is held while the package lives.
class NTDialogScript : public GameValueType {
 public:
  NTDialogScript() : GameValueType(kDialogScript, kDialogScriptValueSize) {}
  void ConstructValue(void* value, const void* constant) override {
    if (g_dialogOps != nullptr) {
      g_dialogOps->copyConstruct(value, constant);
    } else {
      std::memset(value, 0, kDialogScriptValueSize);
    }
  }
  void DestroyValue(void* value) override {
    if (g_dialogOps != nullptr) g_dialogOps->destroy(value);
  }
  void CopyValue(void* destination, const void* source) override {
    if (destination == source) return;
    if (g_dialogOps != nullptr) {
      g_dialogOps->assign(destination, source);
    } else {
      std::memcpy(destination, source, kDialogScriptValueSize);
    }
  }
  // An absent text names no script; the text always parses.
  bool NewConstantFromText(void** constant, const char* text) override {
    if (constant == nullptr) return true;
    vrk::Symbol name;
    vrk::MakeSymbolConstant(&name, nullptr, text);
    *constant = NewReference(name);
    return true;
  }
  void* NewConstantFromStream(vrk::ResourceInput& input) override { return NewReference(input.ReadSymbolRaw()); }
  void DeleteConstant(void* constant) override {
    if (constant == nullptr) return;
    if (g_dialogOps != nullptr) g_dialogOps->destroy(constant);
    vrk::Alloc::s_defAllocator->Free(constant);
  }

 private:
  static void* NewReference(const vrk::Symbol& name) {
    vrk::Alloc::EnsureInit();
    void* block = vrk::Alloc::s_defAllocator->Alloc(kDialogScriptValueSize, vrk::kScriptTypeCategory);
    if (block == nullptr) return nullptr;
    if (g_dialogOps != nullptr) {
      g_dialogOps->make(block, name);
    } else {
      std::memset(block, 0, kDialogScriptValueSize);
    }
    return block;
  }
};

// Object types: no layout; CreateObject makes the type's script object.
template <class Object>
class NTObjectType : public vrk::NativeType {
 public:
  explicit NTObjectType(ScriptClassName name) : vrk::NativeType(Pair(kNative), Pair(name)), name_(name) {}
  bool Bind(vrk::ScriptClass* cls) override {
    if (!vrk::NativeType::Bind(cls)) return false;
    BindDeviceNatives(this, ScriptClassNameSymbol(name_));
    return GetBindResult();
  }
  vrk::ScriptObject* CreateObject(vrk::ScriptClass* cls) override {
    return cls != nullptr ? new (vrk::kScriptInstCategory) Object(cls) : nullptr;
  }

 private:
  ScriptClassName name_;
};

template <class T, class... Args>
vrk::NativeType* New(Args... args) {
  return new (vrk::kVrkScriptCategory) T(args...);
}

}  // namespace

void InitScriptClassNames() {
  if (g_names != nullptr) return;
  // Held for the program's life.
  g_names = new vrk::Symbol[kScriptClassNameCount];
  for (int32_t i = 0; i < kScriptClassNameCount; ++i) g_names[i] = vrk::Symbol(kClassNames[i]);
}

const vrk::Symbol& ScriptClassNameSymbol(ScriptClassName name) {
  InitScriptClassNames();
  return g_names[name >= 0 && name < kScriptClassNameCount ? name : kNative];
}

void SetDialogScriptValueOps(const DialogScriptValueOps* ops) { g_dialogOps = ops; }

vrk::NativeType* NewGameScriptType(ScriptClassName name) {
  switch (name) {
    case kKeycode:
    case kLogin:
    case kMapName:
    case kNanokey:
      return New<NTSymbolValue>(name);
    case kObjective:
    case kObjectiveMarker:
      return New<NTObjectiveValue>(name);
    case kDoor:
      return New<NTNamedCreature>();
    case kDialogScript:
      return New<NTDialogScript>();
    case kHudMessage:
      return New<NTHudMessage>();
    case kMonsterScript:
      return New<NTObjectType<MonsterScript>>(name);
    case kVX2CreatureScript:
      return NewVx2CreatureScriptType();
    case kComputerScript:
      return New<NTObjectType<ComputerScript>>(name);
    case kDetectorScript:
      return NewDetectorScriptType();
    case kEballScript:
      return New<NTObjectType<EballScript>>(name);
    case kDispatcherScript:
      return New<NTObjectType<DispatcherScript>>(name);
    case kGiantMortarScript:
      return New<NTObjectType<GiantMortarScript>>(name);
    case kGeneratorScript:
      return New<NTObjectType<GeneratorScript>>(name);
    case kGlobalDataScript:
      return New<NTObjectType<GlobalDataScript>>(name);
    case kMemorialWallScript:
      return New<NTObjectType<MemorialWallScript>>(name);
    case kMissionDataScript:
      return New<NTObjectType<MissionDataScript>>(name);
    case kSignalFaceScript:
      return New<NTObjectType<SignalFaceScript>>(name);
    case kSimpleDetectorScript:
      return New<NTObjectType<SimpleDetectorScript>>(name);
    case kSpiderbotScript:
      return New<NTObjectType<SpiderbotScript>>(name);
    case kSplinerScript:
      return New<NTObjectType<SplinerScript>>(name);
    default:
      return nullptr;
  }
}

int RegisterGameScriptTypes() {
  vrk::ScriptVM* vm = vrk::ScriptVM::Get();
  if (vm == nullptr) return 0;
  InitScriptClassNames();
  int registered = 0;
  for (int32_t i = 0; i < kScriptClassNameCount; ++i) {
    if (i == kNative) continue;
    // Held here until the VM holds it (its maps take their references).
    vrk::RefPtr<vrk::NativeType> type(NewGameScriptType(static_cast<ScriptClassName>(i)));
    if (!type) continue;
    vm->AddNativeType(type.Get());
    ++registered;
  }
  return registered;
}

}  // namespace game
