#include "world/EngineNativeTypes.h"

#include <cstring>
#include <new>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "foundation/MemCategory.h"
#include "foundation/String.h"
#include "foundation/Vector.h"
#include "script/ScriptType.h"
#include "world/BaseScriptNatives.h"
#include "world/ModelSetManager.h"
#include "world/NativeArguments.h"
#include "world/ScriptObjects.h"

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

// Natives of "position": GetX/Y/Z, SetX/Y/Z, Set(x, y, z).
template <int I>
int32_t PositionGet(ScriptObject* self, int32_t, int32_t*, void* result) {
  args::PutFloat(result, Quad(self)[I]);
  return 0;
}
template <int I>
int32_t PositionSet(ScriptObject* self, int32_t count, int32_t* arguments, void*) {
  if (count >= 1) Quad(self)[I] = args::Float(arguments, 0);
  return 0;
}
int32_t PositionSetAll(ScriptObject* self, int32_t count, int32_t* arguments, void*) {
  if (count < 3) return 0;
  for (int i = 0; i < 3; ++i) Quad(self)[i] = args::Float(arguments, i);
  return 0;
}

// Natives of "rotation": the same in degrees, and TurnZ.
template <int I>
int32_t RotationGet(ScriptObject* self, int32_t, int32_t*, void* result) {
  args::PutFloat(result, Quad(self)[I] * kRadiansToDegrees);
  return 0;
}
template <int I>
int32_t RotationSet(ScriptObject* self, int32_t count, int32_t* arguments, void*) {
  if (count >= 1) Quad(self)[I] = args::Float(arguments, 0) * kDegreesToRadians;
  return 0;
}
int32_t RotationSetAll(ScriptObject* self, int32_t count, int32_t* arguments, void*) {
  if (count < 3) return 0;
  for (int i = 0; i < 3; ++i) Quad(self)[i] = args::Float(arguments, i) * kDegreesToRadians;
  return 0;
}
int32_t RotationTurnZ(ScriptObject* self, int32_t count, int32_t* arguments, void*) {
  if (count >= 1) Quad(self)[2] = Quad(self)[2] + args::Float(arguments, 0) * kDegreesToRadians;
  return 0;
}

// Natives of "color": setters only.
int32_t ColorSetAll(ScriptObject* self, int32_t count, int32_t* arguments, void*) {
  if (count < 4) return 0;
  for (int i = 0; i < 4; ++i) Quad(self)[i] = args::Float(arguments, i);
  return 0;
}
template <int I>
int32_t ColorSet(ScriptObject* self, int32_t count, int32_t* arguments, void*) {
  if (count >= 1) Quad(self)[I] = args::Float(arguments, 0);
  return 0;
}

class PositionType : public QuadType {
 public:
  PositionType() : QuadType("position", 16, 3, 3) {}
  bool Bind(ScriptClass* cls) override {
    if (!NativeType::Bind(cls)) return false;
    BindFunction(0, &PositionGet<0>);
    BindFunction(1, &PositionGet<1>);
    BindFunction(2, &PositionGet<2>);
    BindFunction(3, &PositionSet<0>);
    BindFunction(4, &PositionSet<1>);
    BindFunction(5, &PositionSet<2>);
    BindFunction(6, &PositionSetAll);
    return GetBindResult();
  }
};

class RotationType : public QuadType {
 public:
  RotationType() : QuadType("rotation", 16, 3, 3) {}
  bool Bind(ScriptClass* cls) override {
    if (!NativeType::Bind(cls)) return false;
    BindFunction(0, &RotationGet<0>);
    BindFunction(1, &RotationGet<1>);
    BindFunction(2, &RotationGet<2>);
    BindFunction(3, &RotationSet<0>);
    BindFunction(4, &RotationSet<1>);
    BindFunction(5, &RotationSet<2>);
    BindFunction(6, &RotationSetAll);
    BindFunction(7, &RotationTurnZ);
    return GetBindResult();
  }
};

class ColorType : public QuadType {
 public:
  ColorType() : QuadType("color", 4, 4, 4) {}
  bool Bind(ScriptClass* cls) override {
    if (!NativeType::Bind(cls)) return false;
    BindFunction(0, &ColorSetAll);
    BindFunction(1, &ColorSet<0>);
    BindFunction(2, &ColorSet<1>);
    BindFunction(3, &ColorSet<2>);
    BindFunction(4, &ColorSet<3>);
    return GetBindResult();
  }
};

// ---- "modelsetmanager" ----

// The natives act on the global manager; before the world has one they do
// nothing and IsLoading answers false.
int32_t ModelSetRequest(ScriptObject*, int32_t count, int32_t* arguments, void*) {
  ModelSetManager* manager = GetModelSetManager();
  if (count < 1 || manager == nullptr) return 0;
  const Symbol name = args::Name(arguments, 0);
  manager->RequestModelSet(String(name));
  return 0;
}
int32_t ModelSetRelease(ScriptObject*, int32_t count, int32_t* arguments, void*) {
  ModelSetManager* manager = GetModelSetManager();
  if (count < 1 || manager == nullptr) return 0;
  const Symbol name = args::Name(arguments, 0);
  manager->ReleaseModelSet(String(name));
  return 0;
}
int32_t ModelSetIsLoading(ScriptObject*, int32_t, int32_t*, void* result) {
  const ModelSetManager* manager = GetModelSetManager();
  args::PutBool(result, manager != nullptr && manager->IsLoading());
  return 0;
}

class ModelSetManagerType : public EngineValueType {
 public:
  ModelSetManagerType() : EngineValueType("modelsetmanager", 1, 4) {}
  bool Bind(ScriptClass* cls) override {
    if (!NativeType::Bind(cls)) return false;
    BindFunction(0, &ModelSetRequest);
    BindFunction(1, &ModelSetRelease);
    BindFunction(2, &ModelSetIsLoading);
    return GetBindResult();
  }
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
  args::PutInt(result, reinterpret_cast<NamedPointList*>(self)->points.GetCount());
  return 0;
}

class WaypointsType : public EngineValueType {
 public:
  WaypointsType() : EngineValueType("waypoints", sizeof(NamedPointList), alignof(NamedPointList)) {}

  bool Bind(ScriptClass* cls) override {
    if (!NativeType::Bind(cls)) return false;
    BindFunction(0, &WaypointsGetCount);
    return GetBindResult();
  }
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
