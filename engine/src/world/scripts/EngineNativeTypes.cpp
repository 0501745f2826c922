#include "world/scripts/EngineNativeTypes.h"

#include <cstring>
#include <new>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "foundation/MemCategory.h"
#include "foundation/String.h"
#include "foundation/Vector.h"
#include "script/ScriptType.h"
#include "world/scripts/BaseScriptNatives.h"
#include "world/models/ModelSetManager.h"
#include "script/NativeArguments.h"
#include "world/scripts/ScriptObjects.h"

namespace vrk {
namespace {

namespace args = native_args;

constexpr uint32_t kQuadBytes = 16;
// Scripts see angles in degrees; values hold radians.
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kDegreesToRadians = 0.017453292f;

SymbolPair NativePackage() { return SymbolPair(Symbol("native")); }

// The descriptors of this family add no fields; their text is null.
class EngineValueType : public NativeType {
 public:
  EngineValueType(const char* name, int32_t size, int32_t alignment)
      : NativeType(NativePackage(), SymbolPair(Symbol(name)), size, alignment, 0) {}
  const char* GetText() const override { return nullptr; }

 protected:
  // Binds the class and then natives[i] as function i.
  template <size_t N>
  bool BindNatives(ScriptClass* cls, const NativeFunction (&natives)[N]) {
    if (!NativeType::Bind(cls)) return false;
    for (size_t i = 0; i < N; ++i) BindFunction(static_cast<int32_t>(i), natives[i]);
    return GetBindResult();
  }
};

// Heap blocks of constants, from the default allocator (EE memory: classes
// keep a constant's 32-bit address).
void* AllocConstant(uint32_t bytes, MemCategory category) {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(bytes, category);
}
void FreeConstant(void* block) {
  if (block != nullptr) Alloc::s_defAllocator->Free(block);
}

// ---- the 16-byte float values ----

// "position", "rotation" and "color": sixteen bytes copied as they are; the
// default clears the first `cleared` words; constants hold `read` floats.
class QuadType : public EngineValueType {
 public:
  QuadType(const char* name, int32_t alignment, int cleared, int read)
      : EngineValueType(name, kQuadBytes, alignment), cleared_(cleared), read_(read) {}

  void ConstructValue(void* value, const void* constant) override {
    if (constant != nullptr) {
      std::memcpy(value, constant, kQuadBytes);
    } else {
      std::memset(value, 0, static_cast<size_t>(cleared_) * sizeof(float));
    }
  }
  void CopyValue(void* destination, const void* source) override {
    if (destination != source) std::memcpy(destination, source, kQuadBytes);
  }
  // These values have no text form.
  bool NewConstantFromText(void** constant, const char*) override {
    if (constant != nullptr) *constant = nullptr;
    return false;
  }
  void DeleteConstant(void* constant) override { FreeConstant(constant); }
  void* NewConstantFromStream(ResourceInput& input) override {
    auto* words = static_cast<float*>(AllocConstant(kQuadBytes, kMemGame));
    if (words == nullptr) return nullptr;
    std::memset(words, 0, kQuadBytes);
    for (int i = 0; i < read_; ++i) words[i] = input.ReadFloat();
    return words;
  }

 private:
  int cleared_;
  int read_;
};

float* Quad(ScriptObject* receiver) { return reinterpret_cast<float*>(receiver); }

// Natives of the float values: component I times kScale as a getter's
// result, an argument times kScale into component I or into the first N
// components. Positions and colours use a scale of 1; rotations hold
// radians and show scripts degrees. Without a receiver or enough arguments
// they do nothing.
// The scale is named by an enumerator: not every compiler takes a float as
// a template argument.
enum ComponentScale { kAsIs, kToDegrees, kToRadians };
constexpr float ScaleOf(ComponentScale s) {
  return s == kToDegrees ? kRadiansToDegrees : s == kToRadians ? kDegreesToRadians : 1.0f;
}

template <int I, ComponentScale kScale>
int32_t GetComponent(ScriptObject* self, int32_t, int32_t*, void* result) {
  if (self == nullptr) return 0;
  args::PutFloat(result, Quad(self)[I] * ScaleOf(kScale));
  return 0;
}
template <int I, ComponentScale kScale>
int32_t SetComponent(ScriptObject* self, int32_t count, int32_t* arguments, void*) {
  if (self != nullptr && count >= 1) Quad(self)[I] = args::Float(arguments, 0) * ScaleOf(kScale);
  return 0;
}
template <int N, ComponentScale kScale>
int32_t SetComponents(ScriptObject* self, int32_t count, int32_t* arguments, void*) {
  if (self == nullptr || count < N) return 0;
  for (int i = 0; i < N; ++i) Quad(self)[i] = args::Float(arguments, i) * ScaleOf(kScale);
  return 0;
}
int32_t RotationTurnZ(ScriptObject* self, int32_t count, int32_t* arguments, void*) {
  if (self != nullptr && count >= 1) Quad(self)[2] = Quad(self)[2] + args::Float(arguments, 0) * kDegreesToRadians;
  return 0;
}

// position: GetX/Y/Z, SetX/Y/Z, Set(x, y, z).
constexpr NativeFunction kPositionNatives[] = {
    &GetComponent<0, kAsIs>, &GetComponent<1, kAsIs>, &GetComponent<2, kAsIs>, &SetComponent<0, kAsIs>,
    &SetComponent<1, kAsIs>, &SetComponent<2, kAsIs>, &SetComponents<3, kAsIs>,
};
// rotation: the same in degrees, and TurnZ(degrees).
constexpr NativeFunction kRotationNatives[] = {
    &GetComponent<0, kToDegrees>, &GetComponent<1, kToDegrees>,
    &GetComponent<2, kToDegrees>, &SetComponent<0, kToRadians>,
    &SetComponent<1, kToRadians>, &SetComponent<2, kToRadians>,
    &SetComponents<3, kToRadians>, &RotationTurnZ,
};
// color: Set(c0, c1, c2, c3), Set0 to Set3.
constexpr NativeFunction kColorNatives[] = {
    &SetComponents<4, kAsIs>, &SetComponent<0, kAsIs>, &SetComponent<1, kAsIs>, &SetComponent<2, kAsIs>,
    &SetComponent<3, kAsIs>,
};

class PositionType : public QuadType {
 public:
  PositionType() : QuadType("position", 16, 3, 3) {}
  bool Bind(ScriptClass* cls) override { return BindNatives(cls, kPositionNatives); }
};

class RotationType : public QuadType {
 public:
  RotationType() : QuadType("rotation", 16, 3, 3) {}
  bool Bind(ScriptClass* cls) override { return BindNatives(cls, kRotationNatives); }
};

class ColorType : public QuadType {
 public:
  ColorType() : QuadType("color", 4, 4, 4) {}
  bool Bind(ScriptClass* cls) override { return BindNatives(cls, kColorNatives); }
};

// ---- "modelsetmanager" ----

// The natives act on the global manager; before the world has one they do
// nothing and IsLoading answers false.
// Request(name) and Release(name): the name's text to the manager.
template <void (ModelSetManager::*kOperation)(const String&)>
int32_t ModelSetByName(ScriptObject*, int32_t count, int32_t* arguments, void*) {
  ModelSetManager* manager = GetModelSetManager();
  if (count < 1 || manager == nullptr) return 0;
  const Symbol name = args::Name(arguments, 0);
  (manager->*kOperation)(String(name));
  return 0;
}
int32_t ModelSetIsLoading(ScriptObject*, int32_t, int32_t*, void* result) {
  const ModelSetManager* manager = GetModelSetManager();
  args::PutBool(result, manager != nullptr && manager->IsLoading());
  return 0;
}

constexpr NativeFunction kModelSetManagerNatives[] = {
    &ModelSetByName<&ModelSetManager::RequestModelSet>,
    &ModelSetByName<&ModelSetManager::ReleaseModelSet>,
    &ModelSetIsLoading,
};

class ModelSetManagerType : public EngineValueType {
 public:
  ModelSetManagerType() : EngineValueType("modelsetmanager", 1, 4) {}
  bool Bind(ScriptClass* cls) override { return BindNatives(cls, kModelSetManagerNatives); }
};

// ---- "terrain" ----

class TerrainType : public EngineValueType {
 public:
  TerrainType() : EngineValueType("terrain", 4, 4) {}
  void ConstructValue(void* value, const void*) override { std::memset(value, 0, 4); }
  void CopyValue(void* destination, const void* source) override {
    if (destination != source) std::memcpy(destination, source, 4);
  }
};

// ---- "waypoints" ----

NamedPointList* NewPointList() {
  void* block = AllocConstant(sizeof(NamedPointList), kMemScriptType);
  return block ? ::new (block) NamedPointList() : nullptr;
}
void DeletePointList(NamedPointList* list) {
  if (list == nullptr) return;
  list->count = 0;
  list->~NamedPointList();
  FreeConstant(list);
}

int32_t WaypointsGetCount(ScriptObject* self, int32_t, int32_t*, void* result) {
  if (self != nullptr) args::PutInt(result, reinterpret_cast<NamedPointList*>(self)->points.GetCount());
  return 0;
}

constexpr NativeFunction kWaypointsNatives[] = {&WaypointsGetCount};

class WaypointsType : public EngineValueType {
 public:
  WaypointsType() : EngineValueType("waypoints", sizeof(NamedPointList), alignof(NamedPointList)) {}

  bool Bind(ScriptClass* cls) override { return BindNatives(cls, kWaypointsNatives); }
  void ConstructValue(void* value, const void* constant) override {
    if (constant != nullptr) {
      ::new (value) NamedPointList(*static_cast<const NamedPointList*>(constant));
    } else {
      ::new (value) NamedPointList();
    }
  }
  void DestroyValue(void* value) override { static_cast<NamedPointList*>(value)->~NamedPointList(); }
  void CopyValue(void* destination, const void* source) override {
    *static_cast<NamedPointList*>(destination) = *static_cast<const NamedPointList*>(source);
  }
  // The text is not read: the constant is an empty list.
  bool NewConstantFromText(void** constant, const char*) override {
    NamedPointList* list = NewPointList();
    if (constant != nullptr) *constant = list;
    return true;
  }
  void DeleteConstant(void* constant) override { DeletePointList(static_cast<NamedPointList*>(constant)); }
  // A damaged stream gives no constant (the variable starts empty).
  void* NewConstantFromStream(ResourceInput& input) override {
    NamedPointList* list = NewPointList();
    if (list == nullptr) return nullptr;
    if (!ReadNamedPointList(input, *list)) {
      DeletePointList(list);
      return nullptr;
    }
    return list;
  }
};

// ---- "basescript" ----

class BaseScriptType : public NativeType {
 public:
  BaseScriptType() : NativeType(NativePackage(), SymbolPair(Symbol("basescript"))) {}
  const char* GetText() const override { return nullptr; }
  bool Bind(ScriptClass* cls) override {
    if (!NativeType::Bind(cls)) return false;
    BindBaseScriptNatives(*this);
    return GetBindResult();
  }
  ScriptObject* CreateObject(ScriptClass* cls) override {
    return cls != nullptr ? new BaseScriptObject(cls) : nullptr;
  }
};

// One zero-terminated text of a point record.
String ReadText(ResourceInput& input) {
  String text;
  input.ReadUntil(text, 0);
  return text;
}

}  // namespace

NativeType* NewPositionType() { return new (kVrkScriptCategory) PositionType(); }
NativeType* NewColorType() { return new (kVrkScriptCategory) ColorType(); }
NativeType* NewModelSetManagerType() { return new (kVrkScriptCategory) ModelSetManagerType(); }
NativeType* NewRotationType() { return new (kVrkScriptCategory) RotationType(); }
NativeType* NewTerrainType() { return new (kVrkScriptCategory) TerrainType(); }
NativeType* NewWaypointsType() { return new (kVrkScriptCategory) WaypointsType(); }
NativeType* NewBaseScriptType() { return new (kVrkScriptCategory) BaseScriptType(); }

void MakeSymbolConstant(Symbol* slot, bool* success, const char* text) {
  if (text != nullptr && text[0] == '$') ++text;
  if (slot != nullptr) *slot = Symbol(text);
  if (success != nullptr) *success = true;
}

void ReadSymbolConstant(Symbol* slot, ResourceInput& input) {
  const Symbol& read = input.ReadSymbolRaw();
  if (slot != nullptr) *slot = read;
}

bool ReadNamedPointList(ResourceInput& input, NamedPointList& list) {
  const int32_t n = input.ReadI32();
  if (n < 0) {
    ReportError("Waypoints constant: a negative point count (%d)\n", static_cast<int>(n));
    return false;
  }
  // Every point read whole uses up bytes of the input, so a count larger
  // than the data ends at the input's end instead of looping on.
  for (int32_t i = 0; i < n; ++i) {
    Vector3 position;
    position.x = input.ReadFloat();
    position.y = input.ReadFloat();
    position.z = input.ReadFloat();
    const Symbol nameA(ReadText(input));
    const Symbol nameB(ReadText(input));
    const int32_t valueA = input.ReadI32();
    const float valueB = input.ReadFloat();
    const float valueC = input.ReadFloat();
    const Symbol nameC(ReadText(input));
    const Symbol nameD(ReadText(input));
    const int32_t valueD = input.ReadI32();
    const String sound = ReadText(input);
    const float valueE = input.ReadFloat();
    // A read cut short by the end of the data leaves nothing for the flag.
    if (input.GetLimitRemaining() == 0) {
      ReportError("Waypoints constant: the data ends inside point %d of %d\n", static_cast<int>(i),
                  static_cast<int>(n));
      return false;
    }
    const bool flag = input.ReadU8() != 0;
    const int before = list.points.GetCount();
    if (list.points.Add(NamedPoint(position, nameA, nameB, valueA, valueB, valueC, nameC, nameD, valueD, sound,
                                   valueE, flag)) == before) {
      ReportError("Waypoints constant: no memory for point %d\n", static_cast<int>(i));
      return false;
    }
    list.count = list.points.GetCount();
  }
  list.count = n;
  return true;
}

}  // namespace vrk
