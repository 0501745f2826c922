#include "vrkSound/ScriptedSound.h"

#include <cstring>

#include "foundation/DebugOutput.h"
#include "foundation/GarbageCollector.h"
#include "foundation/KeywordSet.h"
#include "foundation/String.h"
#include "foundation/SymbolManager.h"
#include "script/NativeType.h"
#include "script/ScriptPackage.h"
#include "script/ScriptValue.h"
#include "vrkSound/SoundManager.h"
#include "vrkSound/SoundScriptObject.h"

namespace vrk {

LiveCount SoundScript::s_count;
LiveCount ScriptedSoundInst::s_count;

namespace {

// The class name a script path selects: its last component, lower-cased.
Symbol ClassNameOf(const String& path) {
  const int32_t slash = path.FindLastOf("/\\");
  String name = slash < 0 ? path : String::SubString(path, static_cast<uint32_t>(slash + 1));
  name.MakeLower();
  return Symbol(name);
}

// The preset of variable v that the record gives, when its type is one that
// can be preset and the record holds a value of that type under its name.
bool OverrideFor(const ScriptVariable& v, const KeywordSet& definition, SoundScriptOverride* out) {
  const char* text = SymbolManager::s_instance ? SymbolManager::s_instance->GetName(v.GetNameIndex()) : nullptr;
  if (text == nullptr || text[0] == '\0') return false;
  const Symbol key(text);
  out->offset = v.GetOffset();
  switch (v.GetType().GetKind()) {
    case ScriptKind::kChar: {
      int8_t value = 0;
      if (!definition.GetInt8(key, value)) return false;
      out->kind = kOverrideInt8;
      out->value = value;
      return true;
    }
    case ScriptKind::kInt: {
      if (!definition.GetInt(key, out->value)) return false;
      out->kind = kOverrideInt32;
      return true;
    }
    case ScriptKind::kFloat: {
      float value = 0.0f;
      if (!definition.GetFloat(key, value)) return false;
      out->kind = kOverrideFloat;
      std::memcpy(&out->value, &value, sizeof value);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// ---- SoundScript ----

SoundScript::SoundScript(const Symbol& name) : Sound(name) { s_count.Add(); }

SoundScript::~SoundScript() { s_count.Remove(); }

bool SoundScript::AddOverride(const SoundScriptOverride& preset) {
  if (overrides_.GetCount() >= kMaxOverrides) return false;
  overrides_.Add(preset);
  return true;
}

bool SoundScript::Load(const KeywordSet& definition) {
  class_ = nullptr;
  if (!LoadClass(definition)) return false;
  if (class_.Get() != nullptr) LoadOverrides(definition);
  if (!LoadLayers(definition)) return false;
  hasMaxDistance_ = definition.GetFloat(Symbol("maxdist"), maxDistance_);
  return Sound::Load(definition);
}

bool SoundScript::LoadClass(const KeywordSet& definition) {
  ScriptPackage* package = ScriptPackage::FindPackage(Symbol("sounds"));
  String path;
  if (package == nullptr || !definition.GetString(Symbol("script"), path)) return true;
  const Symbol className = ClassNameOf(path);
  ScriptClass* cls = package->FindClass(className);
  if (cls == nullptr) {
    ReportError("SoundScript '%s': no script class '%s' for script '%s'\n", GetName().GetText(),
                className.GetText(), path.CStr());
    return false;
  }
  if (!cls->DerivesFrom(Symbol("soundscript"))) {
    ReportError("SoundScript '%s': script class '%s' is not a sound script\n", GetName().GetText(),
                className.GetText());
    return false;
  }
  class_ = cls;
  return true;
}

void SoundScript::LoadOverrides(const KeywordSet& definition) {
  ScriptClass* cls = class_.Get();
  overrides_.Clear();
  // Each instance offset once, at its most derived variable; a variable
  // that lies outside the instance data is never preset.
  FilteredVariableIterator it(cls);
  while (overrides_.GetCount() < kMaxOverrides && it.Next()) {
    const ScriptVariable* v = it.Get();
    SoundScriptOverride preset;
    if (v == nullptr || !OverrideFor(*v, definition, &preset)) continue;
    if (preset.offset == 0 || !v->FitsIn(cls->GetInstanceSize())) {
      ReportError("SoundScript '%s': variable at offset %u lies outside the script's variables\n",
                  GetName().GetText(), preset.offset);
      continue;
    }
    overrides_.Add(preset);
  }
}

bool SoundScript::LoadLayers(const KeywordSet& definition) {
  layers_.Clear();
  Array<String> names;
  if (!definition.GetStrings(Symbol("layers"), names)) return true;
  SoundManager* manager = GetSoundManager();
  for (const String& name : names) {
    Sound* layer = manager ? manager->FindSound(Symbol(name)) : nullptr;
    if (layer == nullptr) {
      ReportError("SoundScript '%s': layer sound '%s' not found\n", GetName().GetText(), name.CStr());
      return false;
    }
    AddLayer(layer);
  }
  return true;
}

SoundInst* SoundScript::NewInstance() {
  if (class_.Get() == nullptr) return nullptr;
  return new ScriptedSoundInst(this);
}

// ---- ScriptedSoundInst ----

ScriptedSoundInst::ScriptedSoundInst(SoundScript* sound) : sound_(sound) {
  s_count.Add();
  ScriptClass* cls = sound ? sound->GetScriptClass() : nullptr;
  ScriptObject* created = cls ? cls->CreateObject() : nullptr;
  object_ = dynamic_cast<SoundScriptObject*>(created);
  if (object_ == nullptr) {
    // Not a sound script: nothing to run.
    if (created != nullptr && GarbageCollector::Get() != nullptr) {
      GarbageCollector::Get()->FreeObject(created);
    } else {
      delete created;
    }
    return;
  }
  GarbageCollector::Pin(object_);
  object_->SetOwner(this);
  object_->Start();
}

ScriptedSoundInst::~ScriptedSoundInst() {
  s_count.Remove();
  if (object_ == nullptr) return;
  object_->Stop();
  object_->FreeData();
  object_->SetOwner(nullptr);
  GarbageCollector::Unpin(object_);
  object_ = nullptr;
}

void ScriptedSoundInst::OnParamChanged(int32_t kind, const SoundParams&) {
  if (object_ == nullptr) return;
  switch (kind) {
    case kSoundParamVolume:
      object_->SetLayerVolume(GetVolume());
      break;
    case kSoundParamPitch:
      object_->SetLayerPitch(GetPitch());
      break;
    case kSoundParamPosition:
      object_->SetLayerPosition(GetPosition());
      break;
    case kSoundParamMaxDistance:
      object_->SetLayerMaxDistance(GetParams().maxDistance);
      break;
    case kSoundParamReverb:
      object_->SetLayerReverb(GetReverb());
      break;
    default:
      break;
  }
}

void ScriptedSoundInst::Start() {
  if (object_ == nullptr || IsPlaying()) return;
  object_->Play();
  SetUpdating(true);
}

void ScriptedSoundInst::StopNow() {
  if (object_ == nullptr || !IsPlaying()) return;
  object_->StopLayers();
  SetUpdating(false);
}

bool ScriptedSoundInst::IsPlaying() { return object_ != nullptr && object_->IsScriptRunning(); }

void ScriptedSoundInst::Update(float dt) {
  if (object_ == nullptr) return;
  object_->ContinueExec(dt);
  if (!IsPlaying()) SetUpdating(false);
}

SoundInst* ScriptedSoundInst::AsLipStreamInst() { return object_ ? object_->FindLipStream() : nullptr; }

// ---- Name keys ----

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

NameKey MakeNameKey(const Symbol& name) {
  // A symbol's text is at most kMaxNameLength characters.
  char text[Symbol::kMaxNameLength + 1];
  const char* from = name.GetText();
  while (*from != '\0' && !IsLetter(*from)) ++from;
  size_t length = std::strlen(from);
  if (length > Symbol::kMaxNameLength) length = Symbol::kMaxNameLength;
  while (length > 0 && std::strchr(" \t\r\n", from[length - 1]) != nullptr) --length;
  char lower[Symbol::kMaxNameLength + 1];
  for (size_t i = 0; i < length; ++i) {
    const char c = IsLetter(from[i]) || IsDigit(from[i]) ? from[i] : '_';
    text[i] = c;
    lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  text[length] = '\0';
  lower[length] = '\0';
  return NameKey{Symbol(lower), Symbol(text)};
}

}  // namespace vrk
