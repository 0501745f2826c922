// Script types and values: sizes and alignments, SetKind, Equals and Copy;
// construct, copy, assign and destroy for every kind (symbol counts, native
// value operations); object references created from initial values and
// kept or freed by the collector through marking; the class-chain
// iterators; variables that do not fit their instance data; the keywords.
#include "script/ScriptValue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/Alloc.h"
#include "foundation/GarbageCollector.h"
#include "foundation/SymbolManager.h"
#include "script/ScriptClass.h"
#include "script/ScriptObject.h"
#include "scriptsupport/ScriptFixture.h"
#include "ScriptTestSupport.h"
#include "support/EeRunner.h"

namespace {

using namespace script_test;
using namespace script_fixture;
using vrk::BasicTypes;
using vrk::NativeType;
using vrk::ScriptKind;
using vrk::ScriptType;
using vrk::ScriptValue;

// A class of value type "vec" bound to a recording native type.
struct NativeFixture {
  ValueLog log;
  RefPtr<RecordingValueType> type{new RecordingValueType("native", "vec", &log)};
  RefPtr<ScriptClass> cls = MakeClass("vec", 0);
  ScriptType valueType;
  NativeFixture() {
    type->Bind(cls.Get());
    valueType = ClassType(ScriptKind::kNative, cls.Get(), "vec");
  }
};

TEST(ScriptTypeTest, SizesAndAlignments) {
  NativeFixture native;
  const ScriptType unresolved = ClassType(ScriptKind::kNative, nullptr, "vec");
  struct Case {
    const char* what;
    ScriptType type;
    uint32_t size;
    uint32_t alignment;
  };
  const Case cases[] = {
      {"void", Basic(ScriptKind::kVoid), 0, 1},
      {"bool", Basic(ScriptKind::kBool), 1, 1},
      {"int", Basic(ScriptKind::kInt), 4, 4},
      {"float", Basic(ScriptKind::kFloat), 4, 4},
      {"string", Basic(ScriptKind::kString), 2, 2},
      {"char", Basic(ScriptKind::kChar), 1, 1},
      {"pointer 7", Basic(ScriptKind::kPointer7), 4, 4},
      {"pointer 8", Basic(ScriptKind::kPointer8), 4, 4},
      {"byte 9", Basic(ScriptKind::kByte9), 1, 1},
      {"object", Basic(ScriptKind::kObject), 4, 4},
      {"byte 12", Basic(ScriptKind::kByte12), 1, 1},
      {"enum", Basic(ScriptKind::kEnum), 4, 4},
      {"int[3]", ArrayOf(Basic(ScriptKind::kInt), 3), 12, 4},
      {"string[4]", ArrayOf(Basic(ScriptKind::kString), 4), 8, 2},
      {"int[0][5]", ArrayOf(ArrayOf(Basic(ScriptKind::kInt), 0), 5), 0, 4},
      {"char[3][2]", ArrayOf(ArrayOf(Basic(ScriptKind::kChar), 3), 2), 6, 1},
      {"vec", native.valueType, 8, 4},
      {"vec[3]", ArrayOf(native.valueType, 3), 24, 4},
      {"unresolved vec", unresolved, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.type.GetSize(), c.size) << c.what;
    EXPECT_EQ(c.type.GetAlignment(), c.alignment) << c.what;
  }
  EXPECT_EQ(BasicTypes::kString.GetSize(), 2u);
  EXPECT_TRUE(BasicTypes::kFloat.IsComplete());
}

TEST(ScriptTypeTest, HugeNestedArraySizeSaturates) {
  const ScriptType t = ArrayOf(ArrayOf(ArrayOf(ArrayOf(Basic(ScriptKind::kInt), 2047), 2047), 2047), 2047);
  EXPECT_EQ(t.GetSize(), UINT32_MAX);
  vrk::ScriptVariable v;
  v.GetType() = t;
  EXPECT_FALSE(v.FitsIn(0xFFFF));
}

TEST(ScriptTypeTest, SetKindResetsPartsAndCompleteness) {
  for (uint32_t kind = 0; kind < 16; ++kind) {
    ScriptType t = ArrayOf(Basic(ScriptKind::kInt), 7);
    t.SetKindNumber(kind);
    EXPECT_EQ(t.GetKindNumber(), kind);
    EXPECT_EQ(t.IsComplete(), kind <= 5) << kind;
    EXPECT_EQ(t.GetCount(), 0u) << kind;
    EXPECT_EQ(t.GetNameIndex(), 0) << kind;
    EXPECT_EQ(t.GetWord1(), 0u) << kind;
  }
  Symbol name("settype_name");
  const int refs = Refs(name);
  ScriptType named = ClassType(ScriptKind::kObject, nullptr, "settype_name");
  EXPECT_EQ(Refs(name), refs + 1);
  named.SetKind(ScriptKind::kInt);
  EXPECT_EQ(Refs(name), refs) << "the old type name is released";
}

TEST(ScriptTypeTest, Equals) {
  NativeFixture native;
  struct Case {
    const char* what;
    ScriptType a;
    ScriptType b;
    bool equal;
  };
  const Case cases[] = {
      {"int int", Basic(ScriptKind::kInt), Basic(ScriptKind::kInt), true},
      {"int float", Basic(ScriptKind::kInt), Basic(ScriptKind::kFloat), false},
      {"int[3] int[3]", ArrayOf(Basic(ScriptKind::kInt), 3), ArrayOf(Basic(ScriptKind::kInt), 3), true},
      {"int[3] int[4]", ArrayOf(Basic(ScriptKind::kInt), 3), ArrayOf(Basic(ScriptKind::kInt), 4), false},
      {"int[3] float[3]", ArrayOf(Basic(ScriptKind::kInt), 3), ArrayOf(Basic(ScriptKind::kFloat), 3), false},
      {"foo foo", ClassType(ScriptKind::kObject, nullptr, "foo"), ClassType(ScriptKind::kObject, nullptr, "foo"), true},
      {"foo bar", ClassType(ScriptKind::kObject, nullptr, "foo"), ClassType(ScriptKind::kObject, nullptr, "bar"), false},
      {"vec vec(unresolved)", native.valueType, ClassType(ScriptKind::kNative, nullptr, "vec"), true},
      {"object vs native", ClassType(ScriptKind::kObject, nullptr, "vec"), native.valueType, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScriptType::Equals(c.a, c.b), c.equal) << c.what;
    EXPECT_EQ(ScriptType::Equals(c.b, c.a), c.equal) << c.what;
  }
  const ScriptType& same = cases[0].a;
  EXPECT_TRUE(ScriptType::Equals(same, same));
}

TEST(ScriptTypeTest, CopyIsDeepAndHoldsTheName) {
  Symbol name("copytype_foo");
  const int refs = Refs(name);
  const ScriptType element = ClassType(ScriptKind::kObject, nullptr, "copytype_foo");
  const ScriptType original = ArrayOf(element, 5);
  {
    ScriptType copy(original);
    EXPECT_EQ(copy.GetCount(), 5u);
    ASSERT_NE(copy.GetElement(), nullptr);
    EXPECT_NE(copy.GetElement(), original.GetElement()) << "element types are not shared";
    EXPECT_TRUE(ScriptType::Equals(copy, original));
    EXPECT_EQ(Refs(name), refs + 3);
    copy = copy;  // self-assignment keeps everything
    EXPECT_TRUE(ScriptType::Equals(copy, original));
    copy = *copy.GetElement();  // assigning from its own element
    EXPECT_EQ(copy.GetKind(), ScriptKind::kObject);
    EXPECT_EQ(copy.GetNameIndex(), name.GetIndex());
  }
  EXPECT_EQ(Refs(name), refs + 2);
  ScriptType cleared(original);
  cleared.Clear();
  EXPECT_EQ(cleared.GetWord0(), 0u);
  EXPECT_EQ(Refs(name), refs + 2);
}

// Plain values: construction, copies and assignment by kind.
TEST(ScriptValueTest, PlainKinds) {
  struct Case {
    ScriptKind kind;
    uint32_t size;
    uint32_t initial;
  };
  float f = -2.5f;
  uint32_t fbits;
  std::memcpy(&fbits, &f, 4);
  const Case cases[] = {
      {ScriptKind::kBool, 1, 1},     {ScriptKind::kChar, 1, 'x'},        {ScriptKind::kInt, 4, 0x80000000u},
      {ScriptKind::kFloat, 4, fbits}, {ScriptKind::kEnum, 4, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const ScriptType t = Basic(c.kind);
    uint8_t a[8], b[8];
    std::memset(a, 0xAB, sizeof a);
    ScriptValue::Init(t, a);
    EXPECT_EQ(std::memcmp(a, "\0\0\0\0", c.size), 0);
    EXPECT_EQ(a[c.size], 0xAB) << "nothing beyond the value is written";
    ScriptValue::ConstructFrom(t, a, c.initial);
    EXPECT_EQ(std::memcmp(a, &c.initial, c.size), 0);
    std::memset(b, 0xCD, sizeof b);
    ScriptValue::CopyConstruct(t, b, a);
    EXPECT_EQ(std::memcmp(a, b, c.size), 0);
    ScriptValue::CopyConstruct(t, b, nullptr);
    EXPECT_EQ(std::memcmp(b, "\0\0\0\0", c.size), 0) << "a null source gives the default";
    ScriptValue::Assign(t, b, a);
    EXPECT_EQ(std::memcmp(a, b, c.size), 0);
    ScriptValue::Destroy(t, b);
    EXPECT_EQ(std::memcmp(a, b, c.size), 0) << "destroying a plain value touches nothing";
  }
  // Kinds without operations leave memory alone.
  for (uint32_t kind : {0u, 7u, 8u, 9u, 12u, 14u, 15u}) {
    ScriptType t;
    t.SetKindNumber(kind);
    uint32_t v = 0x12345678, s = 0x9ABCDEF0;
    ScriptValue::Init(t, &v);
    ScriptValue::ConstructFrom(t, &v, 5);
    ScriptValue::CopyConstruct(t, &v, &s);
    ScriptValue::Assign(t, &v, &s);
    ScriptValue::Destroy(t, &v);
    EXPECT_EQ(v, 0x12345678u) << kind;
  }
}

TEST(ScriptValueTest, StringsCountTheirSymbols) {
  const ScriptType t = Basic(ScriptKind::kString);
  Symbol a("value_string_a");
  Symbol b("value_string_b");
  const int ra = Refs(a), rb = Refs(b);
  uint16_t x = 0xFFFF, y = 0xFFFF;
  ScriptValue::Init(t, &x);
  EXPECT_EQ(x, 0);
  ScriptValue::ConstructFrom(t, &x, a.GetIndex());
  EXPECT_EQ(x, a.GetIndex());
  EXPECT_EQ(Refs(a), ra + 1);
  ScriptValue::CopyConstruct(t, &y, &x);
  EXPECT_EQ(Refs(a), ra + 2);
  ScriptValue::Assign(t, &x, &x);
  ScriptValue::Assign(t, &y, &x);
  EXPECT_EQ(Refs(a), ra + 2) << "assigning the same symbol changes no count";
  const uint16_t bIndex = b.GetIndex();
  ScriptValue::Assign(t, &y, &bIndex);
  EXPECT_EQ(Refs(a), ra + 1);
  EXPECT_EQ(Refs(b), rb + 1);
  ScriptValue::Destroy(t, &x);
  ScriptValue::Destroy(t, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(Refs(a), ra);
  EXPECT_EQ(Refs(b), rb);
  // Indexes that name no live symbol are stored but count nothing.
  uint16_t z = 0;
  ScriptValue::ConstructFrom(t, &z, 0xFFF0);
  ScriptValue::Destroy(t, &z);
}

TEST(ScriptValueTest, ArraysOfStringsReleaseEveryElement) {
  const ScriptType strings = ArrayOf(ArrayOf(Basic(ScriptKind::kString), 2), 2);
  Symbol s("value_array_s");
  const int rs = Refs(s);
  uint16_t a[4], b[4];
  ScriptValue::Init(strings, a);
  for (uint16_t& e : a) {
    EXPECT_EQ(e, 0);
    e = s.GetIndex();
    ScriptValue::ConstructFrom(BasicTypes::kString, &e, s.GetIndex());
  }
  EXPECT_EQ(Refs(s), rs + 4);
  ScriptValue::CopyConstruct(strings, b, a);
  EXPECT_EQ(Refs(s), rs + 8);
  ScriptValue::Assign(strings, b, a);
  EXPECT_EQ(Refs(s), rs + 8);
  ScriptValue::Destroy(strings, a);
  ScriptValue::Destroy(strings, b);
  EXPECT_EQ(Refs(s), rs);

  const ScriptType ints = ArrayOf(Basic(ScriptKind::kInt), 3);
  int32_t v[3] = {1, 2, 3};
  ScriptValue::Destroy(ints, v);
  EXPECT_EQ(v[2], 3) << "destroying an int array touches nothing";
  ScriptValue::Init(ints, v);
  EXPECT_EQ(v[0] + v[1] + v[2], 0);
}

TEST(ScriptValueTest, NativeValuesGoThroughTheirType) {
  NativeFixture native;
  const ScriptType& t = native.valueType;
  int32_t a[2] = {0, 0}, b[2] = {0, 0};
  ScriptValue::Init(t, a);
  EXPECT_EQ(a[0], -1);
  EXPECT_EQ(native.log.constructs, 1);
  // Constants live in EE memory, where the initial value word can name them.
  auto* constant = static_cast<int32_t*>(vrk::Alloc::s_defAllocator->Alloc(4, vrk::kScriptTypeCategory));
  *constant = 99;
  ScriptValue::Destroy(t, a);
  ScriptValue::ConstructFrom(t, a, console::ToAddr(constant));
  vrk::Alloc::s_defAllocator->Free(constant);
  EXPECT_EQ(a[0], 99);
  EXPECT_EQ(native.log.constructsFromConstant, 1);
  ScriptValue::CopyConstruct(t, b, a);
  EXPECT_EQ(b[0], 99);
  EXPECT_EQ(native.log.constructs, 3);
  EXPECT_EQ(native.log.copies, 1);
  a[0] = 5;
  ScriptValue::Assign(t, b, a);
  EXPECT_EQ(b[0], 5);
  EXPECT_EQ(native.log.copies, 2);
  EXPECT_EQ(native.log.constructs, 3) << "assignment does not construct";
  ScriptValue::Destroy(t, a);
  ScriptValue::Destroy(t, b);
  EXPECT_EQ(native.log.destroys, 3);

  int32_t arr[6];
  const ScriptType vecs = ArrayOf(t, 3);
  ScriptValue::Init(vecs, arr);
  ScriptValue::Destroy(vecs, arr);
  EXPECT_EQ(native.log.constructs, 6);
  EXPECT_EQ(native.log.destroys, 6);

  // An unresolved native value has no operations.
  const ScriptType unresolved = ClassType(ScriptKind::kNative, nullptr, "vec");
  ScriptValue::Init(unresolved, a);
  ScriptValue::Destroy(unresolved, a);
  EXPECT_EQ(native.log.constructs, 6);
}

// Tests with script objects run against a collector of their own.
class ScriptObjectTest : public script_fixture::ScriptFixture {
 protected:
  void SetUp() override {
    OpenScripts();
    gc_ = GarbageCollector::Get();
  }
  static uint32_t Word(const ScriptObject* o, uint16_t offset) {
    uint32_t w;
    std::memcpy(&w, o->GetInstanceData() + offset, 4);
    return w;
  }
  static bool Alive(uint32_t entry) { return GarbageCollector::ObjectAt(entry) != nullptr; }

  GarbageCollector* gc_ = nullptr;
  vrk::NativeTypeRegistry registry_;
};

TEST_F(ScriptObjectTest, ObjectVariablesCreateAndStartOneObjectEach) {
  ValueLog log;
  RefPtr<RecordingValueType> attached(new RecordingValueType("native", "att", &log, 1));
  RefPtr<ScriptClass> child = MakeClass("childclass", 12);
  child->SetNativeType(registry_.GetPlainDefault());
  child->AttachList().Add(vrk::ScriptAttachEntry{attached.Get(), 4});
  child->AttachList().Add(vrk::ScriptAttachEntry{attached.Get(), 8});  // 8 + 8 > 12: reported, skipped
  RefPtr<ScriptClass> owner = MakeClass("ownerclass", 16);
  owner->SetNativeType(registry_.GetPlainDefault());
  const ScriptType ref = ClassType(ScriptKind::kObject, child.Get(), "childclass");
  AddVariable(owner.Get(), ref, 4, "first").SetInitialClass(child.Get());
  AddVariable(owner.Get(), ref, 8, "second").SetInitialClass(child.Get());
  AddVariable(owner.Get(), ref, 12, "none");

  ScriptObject* o = Make(owner.Get());
  const uint32_t first = Word(o, 4), second = Word(o, 8);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(Word(o, 12), 0u);
  auto* c1 = console::FromAddr<ScriptObject>(first);
  EXPECT_EQ(c1->GetClass(), child.Get());
  EXPECT_EQ(log.attaches, 2) << "each new object was started once";
  EXPECT_EQ(log.attachedOwners[0], c1);

  // Starting again does nothing once the state is not 0.
  c1->GetInstanceData()[0] = 1;
  c1->Start();
  EXPECT_EQ(log.attaches, 2);

  // Marking keeps what the pinned object references; the rest goes.
  const uint32_t e1 = c1->GetEntryIndex();
  const uint32_t e2 = console::FromAddr<ScriptObject>(second)->GetEntryIndex();
  ScriptObject* stray = child->CreateObject();
  const uint32_t eStray = stray->GetEntryIndex();
  GarbageCollector::AddHolder(e1);
  GarbageCollector::AddHolder(e2);
  GarbageCollector::AddHolder(eStray);
  gc_->Collect();
  EXPECT_TRUE(Alive(e1));
  EXPECT_TRUE(Alive(e2));
  EXPECT_FALSE(Alive(eStray));

  const uint32_t zero = 0;
  ScriptValue::Assign(ref, o->GetInstanceData() + 4, &zero);
  gc_->Collect();
  EXPECT_FALSE(Alive(e1)) << "dropped references are collected";
  EXPECT_TRUE(Alive(e2));
  for (uint32_t e : {e1, e2, eStray}) GarbageCollector::ReleaseHolder(e);
}

TEST_F(ScriptObjectTest, ArraysOfReferencesAreMarkedThroughNestedCounts) {
  RefPtr<ScriptClass> leaf = MakeClass("leafclass", 4);
  leaf->SetNativeType(registry_.GetPlainDefault());
  RefPtr<ScriptClass> holder = MakeClass("holderclass", 4 + 6 * 4);
  holder->SetNativeType(registry_.GetPlainDefault());
  const ScriptType refs = ArrayOf(ArrayOf(ClassType(ScriptKind::kObject, leaf.Get(), "leafclass"), 3), 2);
  AddVariable(holder.Get(), refs, 4, "grid");
  ScriptObject* o = Make(holder.Get());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Word(o, 4 + 4 * i), 0u) << "references start null";

  std::vector<uint32_t> entries;
  for (int i = 0; i < 6; ++i) {
    ScriptObject* leafObject = leaf->CreateObject();
    entries.push_back(leafObject->GetEntryIndex());
    GarbageCollector::AddHolder(entries.back());
    const uint32_t address = console::ToAddr(leafObject);
    ScriptValue::Assign(BasicTypes::kInt, o->GetInstanceData() + 4 + 4 * i, &address);
  }
  gc_->Collect();
  for (uint32_t e : entries) EXPECT_TRUE(Alive(e)) << "entry " << e;

  // A copy of the array is a second set of references to the same objects.
  uint32_t copy[6];
  ScriptValue::CopyConstruct(refs, copy, o->GetInstanceData() + 4);
  EXPECT_EQ(std::memcmp(copy, o->GetInstanceData() + 4, sizeof copy), 0);

  std::memset(o->GetInstanceData() + 4, 0, 24);
  gc_->Collect();
  for (uint32_t e : entries) {
    EXPECT_FALSE(Alive(e));
    GarbageCollector::ReleaseHolder(e);
  }
}

TEST_F(ScriptObjectTest, ReferenceStoredDuringMarkingIsShaded) {
  RefPtr<ScriptClass> cls = MakeClass("shadeclass", 8);
  cls->SetNativeType(registry_.GetPlainDefault());
  const ScriptType ref = ClassType(ScriptKind::kObject, cls.Get(), "shadeclass");
  AddVariable(cls.Get(), ref, 4, "next");
  ScriptObject* root = Make(cls.Get());
  ScriptObject* late = cls->CreateObject();  // made before the cycle: not born marked
  const uint32_t entry = late->GetEntryIndex();
  GarbageCollector::AddHolder(entry);

  // Steps run on the EE: their time budget reads the EE's cycle counter.
  gc_->StartCycle();
  console::test::RunOnEe([&] { gc_->Step(1); });  // the root is scanned while "next" is still null
  ASSERT_EQ(GarbageCollector::s_phase, GarbageCollector::kPhaseMark);
  const uint32_t address = console::ToAddr(late);
  ScriptValue::Assign(ref, root->GetInstanceData() + 4, &address);
  console::test::RunOnEe([&] {
    while (gc_->Step(100) != GarbageCollector::kPhaseIdle) {
    }
  });
  EXPECT_TRUE(Alive(entry)) << "the write barrier kept the stored object";
  GarbageCollector::ReleaseHolder(entry);
}

TEST_F(ScriptObjectTest, DerivedVariableAtAParentOffsetIsConstructedOnce) {
  Symbol parentText("derived_parent_text");
  Symbol childText("derived_child_text");
  const int rp = Refs(parentText), rc = Refs(childText);
  ValueLog log;
  RefPtr<RecordingValueType> vec(new RecordingValueType("native", "vec2", &log));
  RefPtr<ScriptClass> vecClass = MakeClass("vec2", 0);
  vec->Bind(vecClass.Get());
  const ScriptType vecType = ClassType(ScriptKind::kNative, vecClass.Get(), "vec2");

  RefPtr<ScriptClass> parent = MakeClass("parentclass", 24);
  parent->SetNativeType(registry_.GetPlainDefault());
  AddVariable(parent.Get(), BasicTypes::kString, 4, "text", parentText.GetIndex());
  AddVariable(parent.Get(), BasicTypes::kInt, 8, "count", 7);
  AddVariable(parent.Get(), vecType, 12, "where");
  RefPtr<ScriptClass> child = MakeClass("derivedclass", 24, parent.Get());
  child->SetNativeType(registry_.GetPlainDefault());
  AddVariable(child.Get(), BasicTypes::kString, 4, "text", childText.GetIndex());
  AddVariable(child.Get(), BasicTypes::kInt, 20, "extra", 3);

  ScriptObject* o = child->CreateObject();
  uint16_t text;
  std::memcpy(&text, o->GetInstanceData() + 4, 2);
  EXPECT_EQ(text, childText.GetIndex());
  EXPECT_EQ(Refs(childText), rc + 1);
  EXPECT_EQ(Refs(parentText), rp) << "the parent's variable at that offset was not constructed";
  EXPECT_EQ(Word(o, 8), 7u);
  EXPECT_EQ(Word(o, 20), 3u);
  EXPECT_EQ(log.constructs, 1);

  std::vector<uint16_t> offsets;
  vrk::FilteredVariableIterator filtered(child.Get());
  while (filtered.Next()) offsets.push_back(filtered.Get()->GetOffset());
  EXPECT_EQ(offsets, (std::vector<uint16_t>{4, 20, 8, 12}));
  int all = 0;
  vrk::VariableIterator every(child.Get());
  while (every.Next()) ++all;
  EXPECT_EQ(all, 5);

  gc_->FreeObject(o);
  EXPECT_EQ(Refs(childText), rc) << "freeing the data releases the string";
  EXPECT_EQ(log.destroys, 1);
}

TEST_F(ScriptObjectTest, TypedIteratorStopsAtMatchingVariables) {
  RefPtr<ScriptClass> foo = MakeClass("typedfoo", 4);
  RefPtr<ScriptClass> cls = MakeClass("typedclass", 20);
  cls->SetNativeType(registry_.GetPlainDefault());
  AddVariable(cls.Get(), BasicTypes::kInt, 4, "i");
  AddVariable(cls.Get(), ClassType(ScriptKind::kObject, foo.Get(), "typedfoo"), 8, "f");
  AddVariable(cls.Get(), ClassType(ScriptKind::kObject, nullptr, "typedbar"), 12, "b");
  AddVariable(cls.Get(), BasicTypes::kString, 16, "s");
  ScriptObject* o = Make(cls.Get());

  struct Case {
    const char* what;
    ScriptType wanted;
    std::vector<uint16_t> offsets;
  };
  const Case cases[] = {
      {"every variable", Basic(ScriptKind::kVoid), {4, 8, 12, 16}},
      {"any object", Basic(ScriptKind::kObject), {8, 12}},
      {"typedfoo objects", ClassType(ScriptKind::kObject, nullptr, "typedfoo"), {8}},
      {"strings", Basic(ScriptKind::kString), {16}},
      {"enums", Basic(ScriptKind::kEnum), {}},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> found;
    vrk::TypedVariableIterator it(o, c.wanted);
    while (it.Next()) {
      found.push_back(it.Get()->GetOffset());
      EXPECT_EQ(it.GetAddress(), o->GetInstanceData() + it.Get()->GetOffset());
    }
    EXPECT_EQ(found, c.offsets) << c.what;
  }
}

TEST_F(ScriptObjectTest, VariablesOutsideTheInstanceDataAreLeftOut) {
  Symbol s("outside_text");
  const int rs = Refs(s);
  RefPtr<ScriptClass> cls = MakeClass("outsideclass", 8);
  cls->SetNativeType(registry_.GetPlainDefault());
  AddVariable(cls.Get(), BasicTypes::kInt, 4, "inside", 42);
  AddVariable(cls.Get(), BasicTypes::kString, 7, "straddles", s.GetIndex());
  AddVariable(cls.Get(), BasicTypes::kInt, 0xFFF0, "far", 1);
  AddVariable(cls.Get(), ArrayOf(Basic(ScriptKind::kInt), 2047), 0, "huge");
  ScriptObject* o = cls->CreateObject();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(Word(o, 4), 42u);
  EXPECT_EQ(Refs(s), rs);
  vrk::TypedVariableIterator it(o, Basic(ScriptKind::kVoid));
  int n = 0;
  while (it.Next()) ++n;
  EXPECT_EQ(n, 1);
  gc_->FreeObject(o);
}

TEST_F(ScriptObjectTest, ClassChainThatLoopsEnds) {
  RefPtr<ScriptClass> a = MakeClass("loop_a", 8);
  RefPtr<ScriptClass> b = MakeClass("loop_b", 8, a.Get());
  a->SetParent(b.Get());
  AddVariable(a.Get(), BasicTypes::kInt, 4, "x");
  int visits = 0;
  vrk::VariableIterator it(a.Get());
  while (it.Next()) ++visits;
  EXPECT_LE(visits, ScriptClass::kMaxChainDepth);
  vrk::FilteredVariableIterator filtered(a.Get());
  visits = 0;
  while (filtered.Next()) ++visits;
  EXPECT_EQ(visits, 1);
  a->SetParent(nullptr);
}

TEST(ScriptKeywordsTest, WordsInOrder) {
  using vrk::ScriptKeyword;
  using vrk::ScriptKeywords;
  EXPECT_EQ(ScriptKeywords::kCount, 68u);
  struct Case {
    ScriptKeyword word;
    const char* text;
  };
  const Case cases[] = {
      {ScriptKeyword::kVoid, "void"},         {ScriptKeyword::kString, "string"},
      {ScriptKeyword::kNull, "null"},         {ScriptKeyword::kDefault, "default"},
      {ScriptKeyword::kDefaultUpper, "Default"}, {ScriptKeyword::kStartUpper, "Start"},
      {ScriptKeyword::kSize, "size"},         {ScriptKeyword::kNocreate, "nocreate"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(ScriptKeywords::GetText(c.word), c.text);
    EXPECT_EQ(ScriptKeywords::Get(c.word), Symbol(c.text));
    EXPECT_GE(Refs(ScriptKeywords::Get(c.word)), 1) << "keywords stay held";
  }
  EXPECT_NE(ScriptKeywords::Get(ScriptKeyword::kDefault), ScriptKeywords::Get(ScriptKeyword::kDefaultUpper));
}

// A release the keyword never took (a corrupted script's string store over a
// slot that held its index) does not free it while it is in use.
TEST(ScriptKeywordsTest, StrayReleasesLeaveTheKeywordsInterned) {
  using vrk::ScriptKeyword;
  using vrk::ScriptKeywords;
  const Symbol& word = ScriptKeywords::Get(ScriptKeyword::kSequence);
  const uint16_t index = word.GetIndex();
  for (int i = 0; i < 3; ++i) vrk::SymbolManager::s_instance->ReleaseSymbol(index);
  EXPECT_STREQ(word.GetText(), "sequence");
  EXPECT_EQ(Symbol("sequence"), word);
  EXPECT_EQ(ScriptKeywords::Get(ScriptKeyword::kSequence).GetIndex(), index);
}

}  // namespace
