#include "world/creatures/CreatureFactory.h"

#include <cctype>
#include <cstring>

#include "anim/AnimClass.h"
#include "anim/AnimManager.h"
#include "foundation/Alloc.h"
#include "foundation/Allocator.h"
#include "foundation/DebugOutput.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "script/ScriptClass.h"
#include "script/ScriptVM.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/CreatureFactoryType.h"
#include "world/models/Model.h"
#include "world/services/WorldLookups.h"

namespace vrk {
namespace {

constexpr const char* kNoModel = "none";
constexpr const char* kDefaultScriptPackage = "creatures";
constexpr const char* kDoNothingBehavior = "donothing";

bool IsNoModel(const Symbol& name) { return name.IsEmpty() || name == Symbol(kNoModel); }

ResourceType* ModelType() {
  StreamManager* manager = GetStreamManager();
  return manager ? manager->FindType("model") : nullptr;
}

}  // namespace

// ---- LevelOfDetailTable ----

LevelOfDetailTable* LevelOfDetailTable::Create(const Array<Array<float>>& switchValues) {
  const int sets = switchValues.GetCount();
  uint64_t models = 0;
  for (int i = 0; i < sets; ++i) models += static_cast<uint64_t>(switchValues.Data()[i].GetCount());
  if (sets == 0) return nullptr;
  // The count word, one pointer per set, one float per model.
  const uint64_t size = 4u * (static_cast<uint64_t>(sets) + models) + 4u;
  if (size > UINT32_MAX) return nullptr;
  Alloc::EnsureInit();
  void* p = Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
  if (!p) return nullptr;
  auto* table = ::new (p) LevelOfDetailTable();
  table->setCount_ = sets;
  auto* values = reinterpret_cast<float*>(&table->sets_[sets]);
  for (int i = 0; i < sets; ++i) {
    const Array<float>& set = switchValues.Data()[i];
    ::new (&table->sets_[i]) console::Ptr32<float>(values);
    for (int m = 0; m < set.GetCount(); ++m) *values++ = set.Data()[m];
  }
  return table;
}

void LevelOfDetailTable::Destroy(LevelOfDetailTable* table) {
  if (table) Alloc::s_defAllocator->Free(table);
}

// ---- CreatureFactory ----

CreatureFactory::CreatureFactory(const Symbol& className) : className_(className) {}

CreatureFactory::~CreatureFactory() {
  if (CreatureFactoryType* type = CreatureFactoryType::Get()) type->RemoveFactory(this);
  SetLevelOfDetailTable(nullptr);
}

void CreatureFactory::SetLevelOfDetailTable(LevelOfDetailTable* table) {
  modelLodTables_.Clear();
  LevelOfDetailTable::Destroy(lodTable_.get());
  lodTable_ = table;
  if (table == nullptr) return;
  for (int i = 0; i < table->GetSetCount(); ++i) modelLodTables_.Add(table->GetValues(i));
  // Without room for every set, no model gets a table.
  if (modelLodTables_.GetCount() != table->GetSetCount()) modelLodTables_.Clear();
}

bool CreatureFactory::BuildModelSets(const EtpData& classTemplate) {
  const auto& groups = classTemplate.GetGroups();
  modelSets_.Clear();
  SetLevelOfDetailTable(nullptr);
  if (groups.GetCount() == 1 && groups.Data()[0].GetCount() == 1 && groups.Data()[0].Data()[0].key == Symbol(kNoModel)) {
    return true;
  }
  if (!modelSets_.Resize(groups.GetCount(), ModelSet(kCategory))) return false;
  Array<Array<float>> switchValues(groups.GetCount(), kCategory);
  switchValues.Resize(groups.GetCount(), Array<float>(kCategory));
  ResourceType* modelType = ModelType();
  bool lodNeeded = false;
  for (int s = 0; s < groups.GetCount(); ++s) {
    const auto& entries = groups.Data()[s];
    ModelSet& set = modelSets_.Data()[s];
    for (int e = 0; e < entries.GetCount(); ++e) {
      const EtpProperty& entry = entries.Data()[e];
      if (IsNoModel(entry.key)) break;
      float value = entry.value;
      if (entry.number & 1) value += ClassTemplate::kSwitchBias;
      RefObject* model = ModelManager::GetModel(modelType, entry.key);
      if (!model) return false;  // the sets built so far stay; no table
      set.Add(RefPtr<RefObject>(model));
      switchValues.Data()[s].Add(value);
    }
    if (set.GetCount() >= 2) lodNeeded = true;
  }
  if (lodNeeded) SetLevelOfDetailTable(LevelOfDetailTable::Create(switchValues));
  return true;
}

void CreatureFactory::BuildEntityModelSet() {
  entitySet_ = nullptr;
  if (modelSets_.GetCount() == 0) return;
  RefPtr<vrk::ModelSet> set(new (vrk::ModelSet::kCategory) vrk::ModelSet);
  if (!set) return;
  for (const ModelSet& models : modelSets_) {
    Model* parts[ModelSetModel::kMaxParts] = {};
    int32_t count = 0;
    for (const RefPtr<RefObject>& model : models) {
      Model* part = dynamic_cast<Model*>(model.Get());
      if (part == nullptr) continue;  // only models draw
      if (count == ModelSetModel::kMaxParts) break;
      parts[count++] = part;
    }
    if (!set->AddModel(parts, count)) return;
  }
  entitySet_ = set.Get();
}

void CreatureFactory::BuildAnimationSet(const EtpData& classTemplate) {
  animSet_ = nullptr;
  AnimManager* manager = AnimManager::Get();
  if (manager == nullptr || modelSets_.GetCount() == 0 || modelSets_.Data()[0].GetCount() == 0) return;
  for (const Symbol& name : classTemplate.GetList(ClassTemplate::kAnimClassNames)) {
    if (AnimClass* animation = manager->GetAnimation(name)) {
      animSet_ = animation;
      return;
    }
    ReportError("creature class %s: animation class %s is not loaded\n", className_.GetText(), name.GetText());
  }
}

const vrk::ModelSet* CreatureFactory::GetEntityModelSet() const {
  return static_cast<const vrk::ModelSet*>(entitySet_.Get());
}

const Skeleton* CreatureFactory::GetSkeleton() const {
  if (modelSets_.GetCount() == 0 || modelSets_.Data()[0].GetCount() == 0) return nullptr;
  const auto* model = dynamic_cast<const Model*>(modelSets_.Data()[0].Data()[0].Get());
  return model != nullptr ? model->GetSkeleton() : nullptr;
}

const CollisionModel* CreatureFactory::GetCollisionModel() const {
  if (modelSets_.GetCount() == 0 || modelSets_.Data()[0].GetCount() == 0) return nullptr;
  const auto* model = dynamic_cast<const Model*>(modelSets_.Data()[0].Data()[0].Get());
  return model != nullptr ? model->GetCollisionModel() : nullptr;
}

AnimClass* CreatureFactory::GetAnimClass() const { return static_cast<AnimClass*>(animSet_.Get()); }

void CreatureFactory::Build(EtpData* classTemplate) {
  using namespace ClassTemplate;
  classTemplate_ = classTemplate;
  if (!classTemplate) return;
  BuildModelSets(*classTemplate);  // a missing model only cuts the sets short
  BuildEntityModelSet();
  if (!classTemplate->GetFlag(kFlagKeepReels)) BuildAnimationSet(*classTemplate);

  animSetName_ = classTemplate->GetSymbol(kAnimSetName);
  tuneRecord_ = FindTuneData(GetTuneDataType(), className_);
  const Symbol& behavior = classTemplate->GetSymbol(kBehaviorType);
  defaults_ = behavior.IsEmpty() ? nullptr : FindDefIntro(GetDefIntroType(), behavior);

  behaviorType_ = behavior;
  behaviorFactory_ = BehaviorRegistry::FindFactory(behavior);
  broken_ = behaviorFactory_ == nullptr && !behavior.IsEmpty() ? 1 : 0;
  const Symbol& alternate = classTemplate->GetSymbol(kAlternateBehaviorType);
  alternateFactory_ = BehaviorRegistry::FindFactory(alternate.IsEmpty() ? Symbol(kDoNothingBehavior) : alternate);

  const Symbol& path = classTemplate->GetSymbol(kScriptClassPath);
  scriptClass_ = path.IsEmpty() ? nullptr : FindScriptClassByPath(path.GetText(), Symbol(kDefaultScriptPackage));
}

bool CreatureFactory::IsNotLoadingError() const { return className_ != Symbol(CreatureFactoryType::kLoadingError); }

int32_t CreatureFactory::GetInstanceLimit() const {
  const EtpData* t = GetClassTemplate();
  return t ? t->GetValue() : -1;
}

ScriptClass* CreatureFactory::GetScriptClass() const { return static_cast<ScriptClass*>(scriptClass_.Get()); }
EtpData* CreatureFactory::GetClassTemplate() const { return static_cast<EtpData*>(classTemplate_.Get()); }
TuneData* CreatureFactory::GetTuneRecord() const { return static_cast<TuneData*>(tuneRecord_.Get()); }
TuneData* CreatureFactory::GetDefaultParameters() const { return static_cast<TuneData*>(defaults_.Get()); }

void* CreatureClass::GetData(const CreatureFactory* factory) {
  TuneData* record = factory ? factory->GetTuneRecord() : nullptr;
  return record ? record->GetData() : nullptr;
}

ScriptClass* FindScriptClassByPath(const char* path, const Symbol& defaultPackage) {
  if (!path || !*path) return nullptr;
  char lowered[256];
  const size_t length = std::strlen(path);
  if (length >= sizeof lowered) {
    ReportError("script class path too long: %.40s...\n", path);
    return nullptr;
  }
  for (size_t i = 0; i <= length; ++i) lowered[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(path[i])));
  char* firstSlash = std::strchr(lowered, '/');
  if (!firstSlash) return ScriptVM::FindClass(defaultPackage, Symbol(lowered));
  // Two or more parts: the package is the first, the class the last.
  *firstSlash = '\0';
  const char* cls = std::strrchr(firstSlash + 1, '/');
  cls = cls ? cls + 1 : firstSlash + 1;
  return ScriptVM::FindClass(Symbol(lowered), Symbol(cls));
}

}  // namespace vrk
