#include "world/creatures/CreatureBirth.h"

#include "foundation/Alloc.h"
#include "platform/TuneData.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureFactoryType.h"
#include "world/models/Model.h"
#include "world/models/ModelManager.h"
#include "world/regions/Region.h"
#include "world/creatures/StateStream.h"
#include "world/services/WorldLookups.h"

namespace vrk {
namespace {

Vector4 Point(const Vector3& v) { return Vector4(v.x, v.y, v.z, 1.0f); }
Vector4 Angles(const Vector3& v) { return Vector4(v.x, v.y, v.z, 0.0f); }

// The model a class without models shows.
constexpr const char* kLoadingErrorModel = "helper_objects/loadingerror/loadingerror";

// The set a class without models shows: the loading-error model alone.
// Null when that model is not loaded (or no memory).
RefPtr<ModelSet> LoadingErrorModelSet() {
  Model* fallback = ModelManager::GetModel(Symbol(kLoadingErrorModel));
  if (fallback == nullptr) return RefPtr<ModelSet>();
  RefPtr<ModelSet> set(new (ModelSet::kCategory) ModelSet);
  if (!set || !set->AddModel({fallback})) return RefPtr<ModelSet>();
  return set;
}

}  // namespace

// ---- ResourceRef ----

BehaviorParameters::~BehaviorParameters() = default;

void ResourceRef::MakeShared(ResourceRef& out, TuneData* record) {
  out.Reset();
  out.shared_ = record;
}

void ResourceRef::MakeOwned(ResourceRef& out, BehaviorParameters* object) {
  out.Reset();
  out.object_ = object;
  out.owns_ = object != nullptr ? 1 : 0;
}

const void* ResourceRef::Get() const {
  if (shared_) return shared_->GetData();
  return object_;
}

void ResourceRef::Reset() {
  BehaviorParameters* object = owns_ != 0 ? object_ : nullptr;
  owns_ = 0;
  object_ = nullptr;
  shared_ = nullptr;
  delete object;
}

void ResourceRef::TakeOver(ResourceRef& other) {
  if (&other == this) return;
  Reset();
  shared_ = other.shared_;
  owns_ = other.owns_;
  object_ = other.object_;
  other.owns_ = 0;
}

// ---- what the creature keeps of its birth ----

void Creature::TakeBirthRecords(ResourceRef& parameters, Region* lookupRegion) {
  birthParameters_.TakeOver(parameters);
  lookupRegion_ = lookupRegion;
}

void Creature::AttachToRegion() {
  if (Region* region = lookupRegion_.get()) region->AdoptCreature(this);
}

// ---- CreatureFactory::Instantiate ----

bool CreatureFactory::RefusesBirth() const {
  if (IsBroken()) return true;
  const EtpData* classTemplate = GetClassTemplate();
  if (classTemplate != nullptr && classTemplate->GetFlag(ClassTemplate::kFlagNoBirth)) return true;
  const int32_t limit = GetInstanceLimit();
  return limit >= 0 && birthCount_ >= limit;
}

Creature* CreatureFactory::Instantiate(const BirthParams& params, ResourceRef& parameters) {
  if (RefusesBirth()) return nullptr;
  const bool alternate = (params.flags & kBirthAlternate) != 0;

  CreatureSetup setup;
  setup.position = Point(params.position);
  setup.orientation = Angles(params.orientation);
  setup.name = Symbol(params.name.CStr());
  setup.region = params.region;
  if (!alternate) setup.scriptClass = params.scriptClass != nullptr ? params.scriptClass : GetScriptClass();
  setup.factory = this;
  const EtpData* classTemplate = GetClassTemplate();
  const bool takesOverride = params.modelSetOverride != nullptr &&
                             !(classTemplate != nullptr && classTemplate->GetFlag(ClassTemplate::kFlagIgnoreModelOverride));
  setup.models.set = takesOverride ? params.modelSetOverride : GetEntityModelSet();
  setup.models.skeleton = GetSkeleton();
  setup.models.animation = GetAnimClass();
  if (alternate) setup.birthFlags |= CreatureSetup::kBirthAlternateBehavior;
  setup.classData = CreatureClass::GetData(this);
  setup.classDataExtent = RecordExtent(GetTuneRecord());
  setup.parameters = parameters.Get();
  // Parameters from a shared record are its data block and reach no
  // further; an object made for this creature comes from code.
  setup.parametersExtent = RecordExtent(parameters.GetShared());
  // The creature holds its set, so the fallback lives as long as it does.
  const RefPtr<vrk::ModelSet> fallback = setup.models.set == nullptr ? LoadingErrorModelSet() : RefPtr<vrk::ModelSet>();
  if (fallback) setup.models.set = fallback.Get();
  // The class's level-of-detail values go with its own sets only.
  if (!fallback && !takesOverride) setup.models.lodTables = GetModelLodTables();

  auto* creature = new Creature(setup);
  if (creature == nullptr) return nullptr;
  creature->TakeBirthRecords(parameters, params.lookupRegion != nullptr ? params.lookupRegion : params.region);
  CountBirth();

  if (classTemplate != nullptr) {
    if (classTemplate->GetFlag(ClassTemplate::kFlagRunWhileSuspended)) {
      const uint32_t before = creature->GetStateWord();
      creature->SetFlagWordBits(uint64_t{Creature::kProcessWhilePaused} << 32);
      creature->UpdateProcessLists(before, creature->GetStateWord());
    }
    if (classTemplate->GetExtraFlag()) creature->ClearSecondFlagBits(ClassTemplate::kExtraFlagClearedBit);
  }
  return creature;
}

// ---- the roads to Instantiate ----

String MakeBirthName(const Symbol& className, int32_t counter) {
  String name;
  name.Printf(256, "birthed %s_%3.3d", className.GetText(), counter);
  return name;
}

Creature* BirthCreature(const BirthParams& params) {
  CreatureFactory* factory = params.factory;
  ResourceRef parameters;
  if (params.parameters != nullptr) ResourceRef::MakeOwned(parameters, params.parameters);
  if (factory == nullptr) return nullptr;  // the reference deletes the given object
  if (params.parameters == nullptr) ResourceRef::MakeShared(parameters, factory->GetDefaultParameters());

  BirthParams named = params;
  if (named.name.IsEmpty()) {
    factory->CountInventedName();
    named.name = MakeBirthName(factory->GetClassName(), factory->GetNamingCount());
  }
  return factory->Instantiate(named, parameters);
}

Creature* CreateCreature(const char* className, const Vector3& position, const Vector3& orientation,
                         const Vector3& scale, BehaviorParameters* parameters, const String& name,
                         ScriptClass* scriptClass, Creature* parent) {
  BirthParams params;
  params.factory = static_cast<CreatureFactory*>(FindCreatureFactoryBySymbol(Symbol(className)));
  params.position = position;
  params.orientation = orientation;
  params.scale = scale;
  params.name = name;
  params.parameters = parameters;
  params.scriptClass = scriptClass;
  params.lookupRegion = parent != nullptr ? parent->GetLookupRegion() : nullptr;
  return BirthCreature(params);
}

Creature* CreateCreatureUnitScale(const char* className, BehaviorParameters* parameters, Creature* parent) {
  return CreateCreature(className, Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f), Vector3::kOne, parameters,
                        String(), nullptr, parent);
}

Creature* CreateCreatureFromPlacement(CreatureFactory* factory, const EntityHandle& placement, Region* region,
                                      StateReader& reader, const ModelSet* modelSetOverride, Region* lookupRegion,
                                      uint32_t flags) {
  if (factory == nullptr || placement.record == nullptr) return nullptr;
  const EntityPlacement& record = *placement.record;
  BirthParams params;
  params.factory = factory;
  params.name = String(placement.name);
  reader.ReadVector3(params.position, record.first);
  reader.ReadVector3(params.orientation, record.second);
  params.region = region;
  params.lookupRegion = lookupRegion;
  params.flags = flags;
  params.modelSetOverride = modelSetOverride;
  // A script class named like the entity in the region's package replaces
  // the class's own.
  if (factory->GetScriptClass() != nullptr && region != nullptr) {
    params.scriptClass = FindScriptClassByPath(params.name.CStr(), region->GetScriptName());
  }
  ResourceRef parameters;
  ResourceRef::MakeShared(parameters, record.tune.Get());
  return factory->Instantiate(params, parameters);
}

}  // namespace vrk
