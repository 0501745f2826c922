// Tune data: named records that designers tune (weapon data, screen
// layouts, controller configurations, rumble effects, creature classes).
//
// A tune record (TuneData) is a raw data block laid out as the consuming
// subsystem's own structure, plus pointer fix-ups inside the block, counted
// references to the resources it names and links to other records. Three
// resource types read records from chunk files: "tunedata" (the general
// case), "defintro" (a second namespace the creature factory reads) and
// "etpdata" (creature-class records of a fixed layout, EtpData).
//
// Tune-record body (each value aligned to its size from the file's start;
// symbol indexes refer to the chunk's local list):
//   uint32 S, S bytes of data
//   uint32 R, R x {uint32 slot, uint32 target}   word at slot = block + target
//   uint32 T, T x {uint8 kind, uint16 name}      resources named by the record
//   uint32 L, L x {uint16 name, uint32 slot}     word at slot = linked block
//
// Resources named by kind are found through lookups that the owning
// subsystems install (SetTuneReferenceResolver); platform itself resolves
// string tables (9), loadout tables (13) and map lists (15).
#pragma once
#include <cstddef>
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "platform/ResourceType.h"

namespace vrk {

// What the name of a record's reference stands for. Kinds 0, 1 and 16 and
// above name nothing.
enum TuneReferenceKind : uint8_t {
  kTuneRefCreatureFactory = 2,
  kTuneRefSound = 3,
  kTuneRefEffectFactory = 4,
  kTuneRefModel = 5,
  kTuneRefBsdFile = 6,
  kTuneRefCellGroup = 7,
  kTuneRefTextureFont = 8,
  kTuneRefStringTable = 9,
  kTuneRefTexture = 10,
  kTuneRefCineData = 11,
  kTuneRefHeightMap = 12,
  kTuneRefLoadout = 13,
  kTuneRefFullScreenEffect = 14,
  kTuneRefMapList = 15,
  kNumTuneRefKinds = 16,
};

// Finds the resource of a name for one reference kind; fills out with a
// counted reference, or leaves it null when there is none.
using TuneReferenceResolver = void (*)(const Symbol& name, RefPtr<RefObject>& out);
// Installs the lookup of a kind (null removes it). Kinds that name nothing
// are refused.
void SetTuneReferenceResolver(int kind, TuneReferenceResolver resolver);
TuneReferenceResolver GetTuneReferenceResolver(int kind);
// The resource a reference of that kind names, or null (no lookup for the
// kind, or nothing of that name).
void ResolveTuneReference(int kind, const Symbol& name, RefPtr<RefObject>& out);

class TuneRecordType;

class TuneData : public RefObject {
 public:
  // Memory categories: the data block ("GGCommon"), named records
  // ("Creature Factories"), anonymous records ("Region").
  static constexpr MemCategory kBlockCategory = kMemGGCommon;
  static constexpr MemCategory kNamedCategory = kMemCreatureFactories;
  static constexpr MemCategory kAnonymousCategory = kMemRegion;
  // A fix-up writes one 32-bit address.
  static constexpr uint32_t kSlotSize = 4;

  // An anonymous record (no name, in no type's map).
  TuneData() = default;
  // A named record, entered in owner's map until it dies.
  TuneData(const Symbol& name, TuneRecordType* owner);
  ~TuneData() override;

  // Reads a tune-record body. False, with a report, when the body is cut
  // short or a count is larger than the data that follows; the record then
  // holds nothing that was read.
  bool Read(ResourceInput& input);

  uint32_t GetSize() const { return size_; }
  uint8_t* GetData() const { return data_.get(); }
  uint32_t GetDataAddress() const { return data_.raw(); }
  template <class T>
  T* As() const {
    return size_ >= sizeof(T) ? reinterpret_cast<T*>(data_.get()) : nullptr;
  }
  const Symbol& GetName() const { return name_; }
  int GetReferenceCount() const { return references_.GetCount(); }
  RefObject* GetReference(int i) const { return references_.Data()[i].Get(); }
  int GetLinkCount() const { return links_.GetCount(); }
  TuneData* GetLink(int i) const { return links_.Data()[i].Get(); }
  // Forgets the map it was entered in (the type is going away).
  void DropOwner() { owner_ = nullptr; }

 private:
  void Clear();

  uint32_t size_ = 0;
  console::Ptr32<uint8_t> data_;
  Array<RefPtr<RefObject>> references_{kNamedCategory};
  Array<RefPtr<TuneData>> links_{kNamedCategory};
  Symbol name_;
  console::Ptr32<TuneRecordType> owner_;
};

// What the "tunedata" and "defintro" types share: a map from name to the
// loaded record. The map holds no references; a record leaves it when it
// dies.
class TuneRecordType : public ::ResourceType {
 public:
  explicit TuneRecordType(const char* tag);
  ~TuneRecordType() override;

  // The record already loaded under name (reading nothing), else a new
  // record read from the body; null when the body is bad.
  RefObject* Read(ResourceInput& input, const Symbol& name) override;
  RefObject* Find(const Symbol& name) override;
  TuneData* FindRecord(const Symbol& name) const;
  int GetRecordCount() const { return static_cast<int>(records_.size()); }

  void Remove(const Symbol& name, const TuneData* record);

  // Types live in the default allocator ("Game").
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 private:
  Map<Symbol, TuneData*, SymbolIndexLess> records_{93};
};

class TuneDataType : public TuneRecordType {
 public:
  TuneDataType() : TuneRecordType("tunedata") {}
};

class DefIntroType : public TuneRecordType {
 public:
  DefIntroType() : TuneRecordType("defintro") {}
};

// ---- creature-class records ----

struct EtpProperty {
  Symbol key;
  float value = 0.0f;
  int32_t number = 0;
};

struct EtpFiveInts {
  int32_t v[5] = {};
};

class EtpDataType;

class EtpData : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemCreatureFactories;
  static constexpr int kNumSymbols = 6;
  static constexpr int kNumFloats = 3;
  static constexpr int kNumFlags = 16;

  EtpData(const Symbol& name, EtpDataType* owner);
  // Leaves the map and drops the behaviour alias of its name.
  ~EtpData() override;

  // Reads the record's fields, then makes the name an alias of s2 in the
  // behaviour registry. False, with a report, when the body is cut short or
  // a count is larger than the data.
  bool Read(ResourceInput& input);

  const Symbol& GetName() const { return name_; }
  const Array<Array<EtpProperty>>& GetGroups() const { return groups_; }
  const Array<Symbol>& GetList(int i) const { return lists_[i]; }
  const Symbol& GetSymbol(int i) const { return symbols_[i]; }
  float GetFloat(int i) const { return floats_[i]; }
  int32_t GetValue() const { return value_; }
  const Array<EtpFiveInts>& GetEntries() const { return entries_; }
  bool GetFlag(int i) const { return flags_[i]; }
  bool GetExtraFlag() const { return extraFlag_; }
  void DropOwner() { owner_ = nullptr; }

 private:
  Symbol name_;
  Array<Array<EtpProperty>> groups_{kCategory};
  Array<Symbol> lists_[3] = {Array<Symbol>(kCategory), Array<Symbol>(kCategory),
                             Array<Symbol>(kCategory)};
  Symbol symbols_[kNumSymbols];
  float floats_[kNumFloats] = {};
  int32_t value_ = 0;
  Array<EtpFiveInts> entries_{kCategory};
  bool flags_[kNumFlags] = {};
  bool extraFlag_ = false;
  bool aliased_ = false;
  console::Ptr32<EtpDataType> owner_;
};

class EtpDataType : public ::ResourceType {
 public:
  EtpDataType();
  ~EtpDataType() override;

  RefObject* Read(ResourceInput& input, const Symbol& name) override;
  RefObject* Find(const Symbol& name) override;
  EtpData* FindRecord(const Symbol& name) const;
  int GetRecordCount() const { return static_cast<int>(records_.size()); }
  void Remove(const Symbol& name, const EtpData* record);

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 private:
  Map<Symbol, EtpData*, SymbolIndexLess> records_{93};
};

// The behaviour registry's alias calls, installed by the registry's owner.
struct BehaviorAliasHooks {
  void (*setAlias)(const Symbol& name, const Symbol& alias) = nullptr;
  void (*removeAlias)(const Symbol& name) = nullptr;
};
void SetBehaviorAliasHooks(const BehaviorAliasHooks& hooks);

// ---- the global types ----

void CreateEtpDataType();
void CreateTuneDataType();
void CreateDefIntroType();
void DestroyEtpDataType();
void DestroyTuneDataType();
void DestroyDefIntroType();
TuneDataType* GetTuneDataType();
DefIntroType* GetDefIntroType();
EtpDataType* GetEtpDataType();

// StreamManager::DemandLoad(name, type): the loaded record or null; nothing
// is loaded and no reference is added.
TuneData* FindTuneData(TuneDataType* type, const Symbol& name);
TuneData* FindDefIntro(DefIntroType* type, const Symbol& name);
EtpData* FindEtpData(EtpDataType* type, const Symbol& name);

// ---- entity placements ----

// The placement record of a placed entity in the region data.
struct EntityPlacement {
  Vector3 first;
  Vector3 second;
  uint16_t valueA = 0;
  uint16_t valueB = 0;
  bool flagA = false;
  bool flagB = false;
  RefPtr<TuneData> tune;
};

struct EntityPlacementHolder {
  EntityPlacement* placement = nullptr;
  Symbol p;
  Symbol q;
};

// Reads one entity placement chunk: {16-byte header, uint16 first name (to
// q), uint16 second name (to p), 2 x 3 floats, uint16 a, uint16 b, uint8
// flag a, uint8 flag b, tune-record body}; the rest of the chunk is
// skipped. The body becomes a new anonymous record held by the placement.
// False, with a report, when the chunk is cut short or its body is bad (the
// placement then keeps the record it held).
bool ReadEntityPlacement(EntityPlacementHolder& holder, ResourceInput& input);

// A printf-style debug call that shows nothing.
void DebugPrintStub(const char* format, ...);

}  // namespace vrk
