// Creature factories: what a creature class needs ready-made for a birth,
// built once from the class template ("etpdata" record) when the class's
// "cretrfac" resource is read. The "cretrfac" type (CreatureFactoryType.h)
// maps each loaded class to its factory.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "world/creatures/Behavior.h"

namespace vrk {

class AnimClass;
class CollisionModel;
class Creature;
class EtpData;
class ModelSet;
class Skeleton;
class ResourceRef;
struct BirthParams;
class ScriptClass;
class TuneData;

// Where a class template keeps the fields the factory reads.
namespace ClassTemplate {
// GetSymbol indexes.
inline constexpr int kAnimSetName = 0;
inline constexpr int kSkeletonName = 1;
inline constexpr int kBehaviorType = 2;
inline constexpr int kAlternateBehaviorType = 3;
inline constexpr int kScriptClassPath = 4;
// GetList indexes: reel names, animation names, animation class names.
inline constexpr int kReelNames = 0;
inline constexpr int kAnimationNames = 1;
inline constexpr int kAnimClassNames = 2;
// GetFloat index of the group priority.
inline constexpr int kGroupPriority = 2;
// Flags.
inline constexpr int kFlagNoBirth = 0;
inline constexpr int kFlagNoMarkerEntities = 1;  // entities placed from markers are not created
inline constexpr int kFlagNotFromRegion = 6;     // never created from region data
inline constexpr int kFlagKeepReels = 3;
inline constexpr int kFlagIgnoreModelOverride = 12;
inline constexpr int kFlagRunWhileSuspended = 15;
// The flag after the sixteen: clears bit 6 of a new creature's second flag
// word.
inline constexpr uint32_t kExtraFlagClearedBit = 1u << 6;
// Bit 0 of a model entry's flags adds this to its switch value.
inline constexpr float kSwitchBias = 0.1f;
}  // namespace ClassTemplate

// A collision sphere of a class template entry (five 32-bit values).
struct ClassCollisionSphere {
  int32_t offset = 0;  // z of the centre
  int32_t radius = 0;
  uint32_t count = 1;  // 0 is read as 1
  uint16_t boneSymbol = 0;
  int32_t boneIndex = 0;  // the group key
};

// One allocation: one pointer per model set, then the switch values of every
// set; pointer i addresses the values of set i, one per model.
class LevelOfDetailTable {
 public:
  static constexpr MemCategory kCategory = kMemCreatureFactories;
  // Null when there is nothing to hold or the allocation fails.
  static LevelOfDetailTable* Create(const Array<Array<float>>& switchValues);
  static void Destroy(LevelOfDetailTable* table);

  int GetSetCount() const { return setCount_; }
  const float* GetValues(int set) const { return sets_[set].get(); }

 private:
  LevelOfDetailTable() = default;
  int32_t setCount_ = 0;
  console::Ptr32<float> sets_[1];  // setCount_ pointers, then the values
};

class CreatureFactory : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemCreatureFactories;
  using ModelSet = Array<RefPtr<RefObject>>;

  // An empty factory of that class; Build fills it from the template.
  explicit CreatureFactory(const Symbol& className);
  // Leaves the type's map (when it maps to this factory) and releases
  // everything held.
  ~CreatureFactory() override;

  void Build(EtpData* classTemplate);
  // Fills the model sets and the level-of-detail table from the template;
  // false when a model is missing (the sets built so far stay).
  bool BuildModelSets(const EtpData& classTemplate);

  bool IsNotLoadingError() const;
  // The template's birth limit (negative = unlimited; unlimited without a
  // template).
  int32_t GetInstanceLimit() const;

  const Symbol& GetClassName() const { return className_; }
  const Symbol& GetBehaviorType() const { return behaviorType_; }
  const Symbol& GetAnimSetName() const { return animSetName_; }
  int GetModelSetCount() const { return modelSets_.GetCount(); }
  const ModelSet& GetModelSet(int i) const { return modelSets_.Data()[i]; }
  const LevelOfDetailTable* GetLevelOfDetailTable() const { return lodTable_.get(); }
  // The table's values as the entity model set's instance takes them: one
  // pointer per model of that set (set i's values), or null without a
  // table.
  const float* const* GetModelLodTables() const {
    return modelLodTables_.GetCount() > 0 ? modelLodTables_.Data() : nullptr;
  }
  // The model sets as the set a creature's model-set instance draws: model i
  // has the models of set i as its parts (the first seven). Null without
  // model sets.
  const vrk::ModelSet* GetEntityModelSet() const;
  // The skeleton of the first model of the first set, or null.
  const Skeleton* GetSkeleton() const;
  // The class's collision model: that of the first model of its first
  // set, or null.
  const CollisionModel* GetCollisionModel() const;
  // The class's animation set: the first animation class its template
  // names that is loaded, kept only when the class has models. Null without
  // one.
  AnimClass* GetAnimClass() const;
  BehaviorFactory GetBehaviorFactory() const { return behaviorFactory_; }
  BehaviorFactory GetAlternateBehaviorFactory() const { return alternateFactory_; }
  bool IsBroken() const { return broken_ != 0; }
  ScriptClass* GetScriptClass() const;
  EtpData* GetClassTemplate() const;
  TuneData* GetTuneRecord() const;
  TuneData* GetDefaultParameters() const;
  int32_t GetBirthCount() const { return birthCount_; }
  int32_t GetNamingCount() const { return namingCount_; }
  // Birth bookkeeping: every successful birth, and every birth that invented
  // a name.
  void CountBirth() { ++birthCount_; }
  void CountInventedName() { ++namingCount_; }

  // Whether a birth would be refused now: a broken class, template flag 0,
  // or a birth limit (0 or more) that the birth count has reached.
  bool RefusesBirth() const;
  // Constructs a creature of the class from params (its name already
  // decided), taking parameters over; counts the birth and applies the
  // template's flags 15 and 16. Null, counting nothing, when refused.
  // Defined in world/creatures/CreatureBirth.cpp.
  Creature* Instantiate(const BirthParams& params, ResourceRef& parameters);

 private:
  void SetLevelOfDetailTable(LevelOfDetailTable* table);
  // The entity model set from the model sets.
  void BuildEntityModelSet();
  // The animation set from the template's animation class names.
  void BuildAnimationSet(const EtpData& classTemplate);

  Symbol className_;
  Symbol behaviorType_;
  Symbol animSetName_;
  Array<RefPtr<RefObject>> reels_{kCategory};
  Array<RefPtr<RefObject>> unused_{kCategory};
  Array<ModelSet> modelSets_{kCategory};
  console::Ptr32<LevelOfDetailTable> lodTable_;
  Array<const float*> modelLodTables_{kCategory};
  RefPtr<RefObject> animSet_;
  RefPtr<RefObject> entitySet_;
  BehaviorFactory behaviorFactory_ = nullptr;
  BehaviorFactory alternateFactory_ = nullptr;
  uint8_t broken_ = 0;
  RefPtr<RefObject> scriptClass_;
  RefPtr<RefObject> classTemplate_;
  RefPtr<RefObject> tuneRecord_;
  RefPtr<RefObject> defaults_;
  int32_t birthCount_ = 0;
  int32_t namingCount_ = 0;
};

// The tune data of a creature class.
struct CreatureClass {
  // The data block of the factory's tune record; null without one.
  static void* GetData(const CreatureFactory* factory);
};

// The script class a path names: "package/class", or "class" in the default
// package; lower-cased first. Null for an empty path or an unknown package
// or class.
ScriptClass* FindScriptClassByPath(const char* path, const Symbol& defaultPackage);

// The loaded factory of the class without any fallback (records no miss).
CreatureFactory* FindExistingCreatureFactory(const Symbol& name);

}  // namespace vrk
