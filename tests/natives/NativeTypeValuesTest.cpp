// The engine's value types and "basescript": the descriptors (names, kind,
// layout, registration), default construction, copies, constants from text
// and from streams (written with the project's writers), the shared symbol
// constant helpers, and named points.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineTypesFixture.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "script/NativeType.h"
#include "support/EngineBlock.h"
#include "tools/ResourceWriter.h"
#include "tools/WaypointsWriter.h"
#include "vrkSound/SoundManager.h"
#include "world/scripts/EngineNativeTypes.h"
#include "world/regions/NamedPoint.h"

namespace {

using console::test::EngineBlock;
using natives_test::EngineTypesTest;
using namespace script_fixture;
using vrk::NamedPointList;
using vrk::NativeType;

RefPtr<NativeType> Make(NativeType* (*factory)()) { return RefPtr<NativeType>(factory()); }

float Word(const void* value, int i) {
  float f;
  std::memcpy(&f, static_cast<const uint8_t*>(value) + 4 * i, 4);
  return f;
}

// A resource input over bytes, limited to them as a class's constant is.
struct Stream {
  explicit Stream(const std::vector<uint8_t>& bytes) : input(bytes.data(), static_cast<uint32_t>(bytes.size())) {
    input.PushLimit(static_cast<uint32_t>(bytes.size()));
  }
  vrk::MemoryInputStream input;
};

std::vector<uint8_t> Floats(std::initializer_list<float> values) {
  tools::ResourceWriter w;
  for (float f : values) w.WriteFloat(f);
  return w.Take();
}

TEST(NativeTypeValuesTest, DescriptorsCarryTheLayoutsOfTheCompiledScripts) {
  struct Case {
    NativeType* (*factory)();
    const char* name;
    bool valueType;
    int32_t size;
    int32_t alignment;
  };
  const Case cases[] = {
      {&vrk::NewPositionType, "position", true, 16, 16},
      {&vrk::NewColorType, "color", true, 16, 4},
      {&vrk::NewModelSetManagerType, "modelsetmanager", true, 1, 4},
      {&vrk::NewRotationType, "rotation", true, 16, 16},
      {&vrk::NewTerrainType, "terrain", true, 4, 4},
      {&vrk::NewWaypointsType, "waypoints", true, 16, 4},
      {&vrk::NewBaseScriptType, "basescript", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RefPtr<NativeType> type = Make(c.factory);
    EXPECT_EQ(type->GetPackageName().first, Symbol("native"));
    EXPECT_EQ(type->GetPackageName().second, Symbol("native"));
    EXPECT_EQ(type->GetTypeName().first, Symbol(c.name));
    EXPECT_EQ(type->GetTypeName().second, Symbol(c.name));
    EXPECT_EQ(type->IsValueType(), c.valueType);
    EXPECT_EQ(type->GetValueSize(), c.size);
    EXPECT_EQ(type->GetAlignment(), c.alignment);
    EXPECT_FALSE(type->IsAttached());
    EXPECT_EQ(type->GetText(), nullptr);
  }
}

TEST_F(EngineTypesTest, RegistrationAddsEachTypeUnderItsPackageAndValueTypesByName) {
  const char* values[] = {"position", "color", "modelsetmanager", "rotation", "terrain", "waypoints"};
  for (const char* name : values) {
    SCOPED_TRACE(name);
    NativeType* type = vm_->FindNativeType(Symbol("native"), Symbol(name));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(vm_->Natives().FindValueType(Symbol(name)), type);
  }
  NativeType* base = vm_->FindNativeType(Symbol("native"), Symbol("basescript"));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(vm_->Natives().FindValueType(Symbol("basescript")), nullptr);
  // Registering again replaces the types rather than adding more.
  const int classes = vm_->Natives().GetClassEntryCount();
  vrk::RegisterEngineNativeTypes();
  EXPECT_EQ(vm_->Natives().GetClassEntryCount(), classes);
  EXPECT_NE(vm_->FindNativeType(Symbol("native"), Symbol("basescript")), base);
}

TEST(NativeTypeValuesTest, DefaultsCopiesAndTextConstantsOfTheFixedSizeValues) {
  struct Case {
    NativeType* (*factory)();
    const char* name;
    int defaultWords;  // words the default clears (the rest keep their bytes)
    int copiedBytes;
    bool fromText;     // NewConstantFromText's answer
  };
  const Case cases[] = {
      {&vrk::NewPositionType, "position", 3, 16, false},
      {&vrk::NewRotationType, "rotation", 3, 16, false},
      {&vrk::NewColorType, "color", 4, 16, false},
      {&vrk::NewTerrainType, "terrain", 1, 4, true},
      {&vrk::NewModelSetManagerType, "modelsetmanager", 0, 0, true},
  };
  EngineBlock block(64);
  uint8_t* value = reinterpret_cast<uint8_t*>(block.p);
  uint8_t* other = value + 32;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RefPtr<NativeType> type = Make(c.factory);
    std::memset(value, 0xAB, 32);
    type->ConstructValue(value, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(value[i], i < 4 * c.defaultWords ? 0 : 0xAB) << "byte " << i;

    for (int i = 0; i < 16; ++i) other[i] = static_cast<uint8_t>(i + 1);
    type->CopyValue(value, other);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(value[i], i < c.copiedBytes ? i + 1 : (i < 4 * c.defaultWords ? 0 : 0xAB));
    type->CopyValue(value, value);  // onto itself: unchanged
    for (int i = 0; i < c.copiedBytes; ++i) EXPECT_EQ(value[i], i + 1);
    type->DestroyValue(value);

    void* constant = value;
    EXPECT_EQ(type->NewConstantFromText(&constant, "1 2 3 4"), c.fromText);
    EXPECT_EQ(constant, nullptr);
  }
}

TEST(NativeTypeValuesTest, StreamConstantsOfFloatValuesReadTheirFloatsAndBuildValues) {
  struct Case {
    NativeType* (*factory)();
    const char* name;
    int floatsRead;
  };
  const Case cases[] = {
      {&vrk::NewPositionType, "position", 3},
      {&vrk::NewRotationType, "rotation", 3},
      {&vrk::NewColorType, "color", 4},
  };
  EngineBlock block(16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RefPtr<NativeType> type = Make(c.factory);
    // One float more than the type reads: the rest of a constant is not its.
    Stream stream(Floats({1.5f, -2.0f, 3.25f, 4.0f, 5.0f}));
    void* constant = type->NewConstantFromStream(stream.input);
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(stream.input.GetLimitRemaining(), 20u - 4u * c.floatsRead);
    std::memset(block.p, 0xAB, 16);
    type->ConstructValue(block.p, constant);
    const float expected[] = {1.5f, -2.0f, 3.25f, c.floatsRead == 4 ? 4.0f : 0.0f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Word(block.p, i), expected[i]) << "word " << i;
    type->DeleteConstant(constant);
  }
  // Types without a stream form give none.
  RefPtr<NativeType> terrain = Make(&vrk::NewTerrainType);
  Stream stream(Floats({1.0f}));
  EXPECT_EQ(terrain->NewConstantFromStream(stream.input), nullptr);
}

tools::WaypointRecord Point(float x, const char* nameA, const char* sound, bool flag) {
  tools::WaypointRecord p;
  p.x = x;
  p.y = x + 1.0f;
  p.z = x + 2.0f;
  p.nameA = nameA;
  p.nameB = "b_name";
  p.valueA = 11;
  p.valueB = 0.5f;
  p.valueC = 0.75f;
  p.nameC = "c_name";
  p.nameD = "";
  p.valueD = -3;
  p.sound = sound;
  p.valueE = 42.0f;
  p.flag = flag;
  return p;
}

TEST(NativeTypeValuesTest, WaypointConstantsFromStreamsBuildTheirPointsAndResolveSounds) {
  vrk::CreateSoundManager();
  RefPtr<vrk::RefObject> door(new vrk::RefObject());
  vrk::GetSoundManager()->SetDefinition(Symbol("door_open"), door.Get());
  const int held = door->GetRefCount();
  {
    RefPtr<NativeType> type = Make(&vrk::NewWaypointsType);
    Stream stream(tools::WaypointsConstant({Point(1.0f, "gate", "door_open", true), Point(-4.0f, "yard", "", false)}));
    void* constant = type->NewConstantFromStream(stream.input);
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(stream.input.GetLimitRemaining(), 0u);
    const auto* list = static_cast<const NamedPointList*>(constant);
    EXPECT_EQ(list->count, 2);
    ASSERT_EQ(list->points.GetCount(), 2);
    const vrk::NamedPoint& a = list->points[0];
    EXPECT_EQ(a.position.x, 1.0f);
    EXPECT_EQ(a.position.y, 2.0f);
    EXPECT_EQ(a.position.z, 3.0f);
    EXPECT_EQ(a.nameA, Symbol("gate"));
    EXPECT_EQ(a.nameB, Symbol("b_name"));
    EXPECT_EQ(a.valueA, 11);
    EXPECT_EQ(a.valueB, 0.5f);
    EXPECT_EQ(a.valueC, 0.75f);
    EXPECT_EQ(a.nameC, Symbol("c_name"));
    EXPECT_TRUE(a.nameD.IsEmpty());
    EXPECT_EQ(a.valueD, -3);
    EXPECT_STREQ(a.soundName.CStr(), "door_open");
    EXPECT_EQ(a.valueE, 42.0f);
    EXPECT_EQ(a.sound.Get(), door.Get());
    EXPECT_EQ(a.flag, 1);
    const vrk::NamedPoint& b = list->points[1];
    EXPECT_EQ(b.nameA, Symbol("yard"));
    EXPECT_EQ(b.sound.Get(), nullptr);
    EXPECT_EQ(b.flag, 0);

    // A value built from the constant is a copy: it shares the sound.
    const int doorRefs = door->GetRefCount();
    EngineBlock block(32);
    type->ConstructValue(block.p, constant);
    EXPECT_EQ(door->GetRefCount(), doorRefs + 1);
    auto* value = reinterpret_cast<NamedPointList*>(block.p);
    EXPECT_EQ(value->count, 2);
    EXPECT_EQ(value->points.GetCount(), 2);
    // Assignment replaces the old points with copies of the new ones.
    auto* empty = reinterpret_cast<NamedPointList*>(block.p + 4);
    type->ConstructValue(empty, nullptr);
    EXPECT_EQ(empty->points.GetCount(), 0);
    type->CopyValue(value, empty);
    EXPECT_EQ(value->count, 0);
    EXPECT_EQ(value->points.GetCount(), 0);
    EXPECT_EQ(door->GetRefCount(), doorRefs);
    type->DestroyValue(empty);
    type->DestroyValue(value);
    type->DeleteConstant(constant);
    EXPECT_EQ(door->GetRefCount(), held);  // every point released its sound
  }
  vrk::DestroySoundManager();
}

TEST(NativeTypeValuesTest, WaypointConstantsOfNoPointsOrAnyTextAreEmptyLists) {
  RefPtr<NativeType> type = Make(&vrk::NewWaypointsType);
  Stream stream(tools::WaypointsConstant({}));
  void* constant = type->NewConstantFromStream(stream.input);
  ASSERT_NE(constant, nullptr);
  EXPECT_EQ(static_cast<NamedPointList*>(constant)->count, 0);
  EXPECT_EQ(static_cast<NamedPointList*>(constant)->points.GetCount(), 0);
  type->DeleteConstant(constant);

  for (const char* text : {"", "1 2 3", "(gate)"}) {
    void* fromText = nullptr;
    EXPECT_TRUE(type->NewConstantFromText(&fromText, text));
    ASSERT_NE(fromText, nullptr);
    EXPECT_EQ(static_cast<NamedPointList*>(fromText)->points.GetCount(), 0);
    type->DeleteConstant(fromText);
  }
}

TEST(NativeTypeValuesTest, DamagedWaypointStreamsAreRefusedWithAReport) {
  std::vector<uint8_t> negative = tools::WaypointsConstant({});
  negative[3] = 0x80;  // count -2^31
  std::vector<uint8_t> truncated = tools::WaypointsConstant({Point(1.0f, "gate", "", true)});
  truncated.pop_back();  // the flag is missing
  std::vector<uint8_t> beyond = tools::WaypointsConstant({Point(1.0f, "gate", "", true)});
  beyond[0] = 0xFF;
  beyond[1] = 0xFF;
  beyond[2] = 0xFF;
  beyond[3] = 0x7F;  // 2^31 - 1 points announced, one present
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* report;
  };
  const Case cases[] = {
      {"negative count", negative, "Waypoints constant: a negative point count (-2147483648)\n"},
      {"cut short", truncated, "Waypoints constant: the data ends inside point 0 of 1\n"},
      {"count beyond the data", beyond, "Waypoints constant: the data ends inside point 1 of 2147483647\n"},
  };
  RefPtr<NativeType> type = Make(&vrk::NewWaypointsType);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stream stream(c.bytes);
    testing::internal::CaptureStderr();
    EXPECT_EQ(type->NewConstantFromStream(stream.input), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report);
  }
}

TEST(NativeTypeValuesTest, SymbolConstantsHoldOneCountOfTheirSymbol) {
  const Symbol probe("vt_symbol_constant");
  const int before = Refs(probe);
  {
    Symbol slot;
    bool ok = false;
    vrk::MakeSymbolConstant(&slot, &ok, "$vt_symbol_constant");
    EXPECT_TRUE(ok);
    EXPECT_EQ(slot, probe);  // the '$' is skipped
    EXPECT_EQ(Refs(probe), before + 1);
    vrk::MakeSymbolConstant(&slot, &ok, "vt_symbol_constant");
    EXPECT_EQ(slot, probe);
    EXPECT_EQ(Refs(probe), before + 1);  // the old count was released
  }
  EXPECT_EQ(Refs(probe), before);

  vrk::SymbolTable table;
  table.Add(Symbol("vt_other"));
  table.Add(probe);
  const int withTable = Refs(probe);
  tools::ResourceWriter w;
  w.WriteSymbolIndex(1);
  Stream stream(w.Take());
  stream.input.SetSymbolTable(&table);
  {
    Symbol slot;
    vrk::ReadSymbolConstant(&slot, stream.input);
    EXPECT_EQ(slot, probe);
    EXPECT_EQ(Refs(probe), withTable + 1);
  }
  stream.input.SetSymbolTable(nullptr);
}

TEST(NativeTypeValuesTest, NamedPointsResetTheirValuesAndKeepTheirNames) {
  vrk::NamedPoint p(vrk::Vector3(1.0f, 2.0f, 3.0f), Symbol("a"), Symbol("b"), 5, 1.5f, 2.5f, Symbol("c"),
                    Symbol("d"), 6, vrk::String("no_such_sound"), 7.0f, true);
  EXPECT_EQ(p.sound.Get(), nullptr);  // no sound manager
  p.Reset();
  EXPECT_EQ(p.valueA, 0);
  EXPECT_EQ(p.valueB, 0.0f);
  EXPECT_EQ(p.valueC, 0.0f);
  EXPECT_EQ(p.valueD, 0);
  EXPECT_EQ(p.valueE, 100.0f);
  EXPECT_EQ(p.flag, 0);
  EXPECT_EQ(p.nameA, Symbol("a"));
  EXPECT_STREQ(p.soundName.CStr(), "no_such_sound");
  const vrk::NamedPoint plain(vrk::Vector3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(plain.valueE, 100.0f);
  EXPECT_TRUE(plain.nameA.IsEmpty());
}

}  // namespace
