// Native types: the two constructors, registration and lookup in both
// registries (replacement, value types only by name), the type a class
// takes, binding a class and its functions by index (bad indexes refused),
// the objects a type makes, and lifetimes of types and bound classes.
#include "script/NativeType.h"

#include <gtest/gtest.h>

#include "script/ScriptClass.h"
#include "script/ScriptObject.h"
#include "scriptsupport/ScriptFixture.h"
#include "ScriptTestSupport.h"

namespace {

using script_test::MakeClass;
using namespace script_fixture;
using vrk::NativeType;
using vrk::NativeTypeRegistry;
using vrk::SymbolPair;

RefPtr<NativeType> ClassForm(const char* package, const char* name) {
  return RefPtr<NativeType>(new NativeType(SymbolPair(Symbol(package)), SymbolPair(Symbol(name))));
}
RefPtr<NativeType> ValueForm(const char* package, const char* name, int32_t size, int32_t alignment = 4,
                             uint8_t attach = 0) {
  return RefPtr<NativeType>(
      new NativeType(SymbolPair(Symbol(package)), SymbolPair(Symbol(name)), size, alignment, attach));
}

TEST(NativeTypeTest, ConstructorsSetTheDescriptorFields) {
  struct Case {
    RefPtr<NativeType> type;
    bool valueType;
    bool attach;
    int32_t size;
    int32_t alignment;
  };
  const Case cases[] = {
      {ClassForm("native", "creaturescript"), false, false, 0, 0},
      {ValueForm("native", "position", 12, 4, 0), true, false, 12, 4},
      {ValueForm("native", "timer", 16, 8, 1), true, true, 16, 8},
      {ValueForm("native", "empty", 0, 1, 0), true, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type->GetTypeName().GetKey().GetText());
    EXPECT_EQ(c.type->IsValueType(), c.valueType);
    EXPECT_EQ(c.type->IsAttached(), c.attach);
    EXPECT_EQ(c.type->GetValueSize(), c.size);
    EXPECT_EQ(c.type->GetAlignment(), c.alignment);
    EXPECT_EQ(c.type->GetBoundClass(), nullptr);
    EXPECT_TRUE(c.type->GetBindResult());
    EXPECT_EQ(c.type->GetPackageName().first, Symbol("native"));
    EXPECT_EQ(c.type->GetPackageName().second, Symbol("native"));
    EXPECT_EQ(c.type->GetTypeName().first, c.type->GetTypeName().second);
  }
}

TEST(NativeTypeTest, BaseOperationsDoNothing) {
  RefPtr<NativeType> type = ValueForm("native", "plain", 4);
  int32_t value = 1234;
  type->ConstructValue(&value, nullptr);
  type->CopyValue(&value, &value);
  type->DestroyValue(&value);
  type->AttachValue(&value, nullptr, nullptr);
  EXPECT_EQ(value, 1234);
  void* constant = &value;
  EXPECT_TRUE(type->NewConstantFromText(&constant, "1 2 3"));
  EXPECT_EQ(constant, nullptr);
  EXPECT_STREQ(type->GetText(), "");
}

TEST(NativeTypeTest, DeletingATypeReleasesItsFourSymbols) {
  Symbol package("pkg_release_test");
  Symbol name("type_release_test");
  const int packageRefs = Refs(package);
  const int nameRefs = Refs(name);
  {
    RefPtr<NativeType> type = ClassForm("pkg_release_test", "type_release_test");
    EXPECT_EQ(Refs(package), packageRefs + 2);
    EXPECT_EQ(Refs(name), nameRefs + 2);
  }
  EXPECT_EQ(Refs(package), packageRefs);
  EXPECT_EQ(Refs(name), nameRefs);
}

TEST(NativeTypeTest, RegistryFindsByPackageAndClass) {
  NativeTypeRegistry registry;
  RefPtr<NativeType> a = ClassForm("native", "alpha");
  RefPtr<NativeType> b = ClassForm("game", "alpha");
  RefPtr<NativeType> c = ValueForm("native", "beta", 8);
  for (NativeType* t : {c.Get(), a.Get(), b.Get()}) registry.AddNativeType(t);

  struct Case {
    const char* package;
    const char* name;
    NativeType* expected;
  };
  const Case cases[] = {
      {"native", "alpha", a.Get()}, {"game", "alpha", b.Get()}, {"native", "beta", c.Get()},
      {"game", "beta", nullptr},    {"native", "gamma", nullptr}, {"", "alpha", nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.package) + "/" + k.name);
    EXPECT_EQ(registry.FindNativeType(Symbol(k.package), Symbol(k.name)), k.expected);
  }
  EXPECT_EQ(registry.FindValueType(Symbol("beta")), c.Get());
  EXPECT_EQ(registry.FindValueType(Symbol("alpha")), nullptr) << "class forms never enter the value registry";
  EXPECT_EQ(registry.GetClassEntryCount(), 3);
  EXPECT_EQ(registry.GetValueEntryCount(), 1);
}

TEST(NativeTypeTest, RegistryHoldsOneReferenceInEachRegistry) {
  NativeTypeRegistry registry;
  RefPtr<NativeType> value = ValueForm("native", "position", 12);
  RefPtr<NativeType> plain = ClassForm("native", "thing");
  registry.AddNativeType(value.Get());
  registry.AddNativeType(plain.Get());
  EXPECT_EQ(value->GetRefCount(), 3);
  EXPECT_EQ(plain->GetRefCount(), 2);
  registry.Clear();
  EXPECT_EQ(value->GetRefCount(), 1);
  EXPECT_EQ(plain->GetRefCount(), 1);
}

TEST(NativeTypeTest, SecondRegistrationReplacesTheFirstInBothRegistries) {
  NativeTypeRegistry registry;
  RefPtr<NativeType> first = ValueForm("native", "position", 12);
  RefPtr<NativeType> second = ValueForm("native", "position", 16);
  registry.AddNativeType(first.Get());
  registry.AddNativeType(second.Get());
  EXPECT_EQ(registry.FindNativeType(Symbol("native"), Symbol("position")), second.Get());
  EXPECT_EQ(registry.FindValueType(Symbol("position")), second.Get());
  EXPECT_EQ(registry.GetClassEntryCount(), 1);
  EXPECT_EQ(registry.GetValueEntryCount(), 1);
  EXPECT_EQ(first->GetRefCount(), 1) << "the replaced type is released by both registries";

  // Registering the same type again keeps it alive and listed once.
  NativeType* only = new NativeType(SymbolPair(Symbol("native")), SymbolPair(Symbol("solo")), 4, 4, 0);
  registry.AddNativeType(only);
  registry.AddNativeType(only);
  EXPECT_EQ(only->GetRefCount(), 2);
  EXPECT_EQ(registry.FindValueType(Symbol("solo")), only);
}

TEST(NativeTypeTest, ValueTypeOfSizeZeroIsRegisteredOnlyByPackageAndName) {
  NativeTypeRegistry registry;
  RefPtr<NativeType> empty = ValueForm("native", "empty", 0, 1);
  registry.AddNativeType(empty.Get());
  EXPECT_EQ(registry.FindNativeType(Symbol("native"), Symbol("empty")), empty.Get());
  EXPECT_EQ(registry.FindValueType(Symbol("empty")), nullptr);
  registry.AddNativeType(nullptr);
  EXPECT_EQ(registry.GetClassEntryCount(), 1);
}

TEST(NativeTypeTest, ManyRegistrationsStaySorted) {
  NativeTypeRegistry registry;
  std::vector<RefPtr<NativeType>> types;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "sorted_type_" + std::to_string((i * 17) % 40);
    types.push_back(ValueForm(i % 2 ? "native" : "game", name.c_str(), 4));
    registry.AddNativeType(types.back().Get());
  }
  for (const RefPtr<NativeType>& t : types) {
    EXPECT_EQ(registry.FindNativeType(t->GetPackageName().GetKey(), t->GetTypeName().GetKey()), t.Get());
    EXPECT_EQ(registry.FindValueType(t->GetTypeName().GetKey()), t.Get());
  }
}

TEST(NativeTypeTest, DefaultTypesAndTheTypeAClassTakes) {
  NativeTypeRegistry registry;
  NativeType* plain = registry.GetPlainDefault();
  NativeType* native = registry.GetNativeDefault();
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(native, nullptr);
  EXPECT_FALSE(plain->IsValueType());
  EXPECT_EQ(plain->GetValueSize(), 0);
  EXPECT_TRUE(native->IsValueType());
  EXPECT_EQ(native->GetValueSize(), 1);
  EXPECT_EQ(native->GetAlignment(), 1);
  EXPECT_FALSE(native->IsAttached());
  EXPECT_TRUE(plain->GetTypeName().IsEmpty());

  RefPtr<NativeType> registered = ClassForm("pkg", "registered");
  RefPtr<NativeType> parent = ClassForm("pkg", "parent");
  registry.AddNativeType(registered.Get());
  struct Case {
    const char* name;
    NativeType* parentType;
    bool nativeClass;
    NativeType* expected;
  };
  const Case cases[] = {
      {"registered", parent.Get(), false, registered.Get()},
      {"other", parent.Get(), true, parent.Get()},
      {"other", nullptr, true, native},
      {"other", nullptr, false, plain},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(registry.SelectForClass(Symbol("pkg"), Symbol(c.name), c.parentType, c.nativeClass), c.expected)
        << c.name << " native=" << c.nativeClass;
  }
}

// Natives used by the binding tests record their call.
struct NativeCall {
  vrk::ScriptObject* object = nullptr;
  int32_t count = -1;
  int32_t* arguments = nullptr;
  void* result = nullptr;
  int calls = 0;
};
NativeCall g_call;

int32_t RecordingNative(vrk::ScriptObject* object, int32_t count, int32_t* arguments, void* result) {
  g_call = NativeCall{object, count, arguments, result, g_call.calls + 1};
  *static_cast<int32_t*>(result) = arguments[0] + arguments[1];
  return 77;
}
int32_t OtherNative(vrk::ScriptObject*, int32_t, int32_t*, void*) { return 0; }
vrk::ScriptTask* LatentNative(vrk::ScriptObject*, int32_t, int32_t*) { return nullptr; }

class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cls_ = MakeClass("bindingclass", 4);
    cls_->Functions().Resize(8);
    cls_->Functions()[5].flags = vrk::ScriptFunction::kNative;
    type_ = ClassForm("native", "bindingclass");
  }
  RefPtr<ScriptClass> cls_;
  RefPtr<NativeType> type_;
};

TEST_F(BindingTest, BindMakesTheTypeTheClassesNativeType) {
  EXPECT_TRUE(type_->Bind(cls_.Get()));
  EXPECT_EQ(type_->GetBoundClass(), cls_.Get());
  EXPECT_EQ(cls_->GetNativeType(), type_.Get());
  EXPECT_TRUE(type_->GetBindResult());

  // Binding another class replaces the bound class.
  RefPtr<ScriptClass> other = MakeClass("bindingother", 4);
  EXPECT_TRUE(type_->Bind(other.Get()));
  EXPECT_EQ(type_->GetBoundClass(), other.Get());
  EXPECT_FALSE(type_->Bind(nullptr));
  EXPECT_EQ(type_->GetBoundClass(), other.Get());
}

TEST_F(BindingTest, BoundFunctionIsCalledWithObjectArgumentsAndResult) {
  ASSERT_TRUE(type_->Bind(cls_.Get()));
  EXPECT_TRUE(type_->BindFunction(5, RecordingNative));
  for (int i = 0; i < cls_->Functions().GetCount(); ++i) {
    EXPECT_EQ(cls_->Functions()[i].nativeCallback != nullptr, i == 5) << "entry " << i;
  }
  int32_t arguments[2] = {30, 12};
  int32_t result = 0;
  auto* object = reinterpret_cast<vrk::ScriptObject*>(&result);  // only passed through
  g_call = NativeCall{};
  EXPECT_EQ(cls_->Functions()[5].nativeCallback(object, 2, arguments, &result), 77);
  EXPECT_EQ(g_call.calls, 1);
  EXPECT_EQ(g_call.object, object);
  EXPECT_EQ(g_call.count, 2);
  EXPECT_EQ(g_call.arguments, arguments);
  EXPECT_EQ(g_call.result, &result);
  EXPECT_EQ(result, 42);
}

TEST_F(BindingTest, LatentFunctionSharesTheCallbackSlot) {
  ASSERT_TRUE(type_->Bind(cls_.Get()));
  EXPECT_TRUE(type_->BindFunctionB(2, LatentNative));
  EXPECT_EQ(vrk::AsLatent(cls_->Functions()[2].nativeCallback), &LatentNative);
  // Entries that are not flagged native are filled all the same.
  EXPECT_TRUE(type_->BindFunction(3, OtherNative));
  EXPECT_EQ(cls_->Functions()[3].nativeCallback, &OtherNative);
}

TEST_F(BindingTest, BadIndexesStoreNothing) {
  EXPECT_FALSE(type_->BindFunction(0, RecordingNative)) << "no bound class yet";
  ASSERT_TRUE(type_->Bind(cls_.Get()));
  for (int32_t index : {-1, 8, 9, 0x7FFFFFFF, INT32_MIN}) {
    EXPECT_FALSE(type_->BindFunction(index, RecordingNative)) << index;
    EXPECT_FALSE(type_->BindFunctionB(index, LatentNative)) << index;
  }
  for (const vrk::ScriptFunction& f : cls_->Functions()) EXPECT_EQ(f.nativeCallback, nullptr);
}

TEST_F(BindingTest, ClassHoldsItsTypeAndTheTypeForgetsADeadClass) {
  ASSERT_TRUE(type_->Bind(cls_.Get()));
  EXPECT_EQ(type_->GetRefCount(), 2);
  NativeType* type = type_.Get();
  type_ = nullptr;
  EXPECT_EQ(cls_->GetNativeType(), type) << "the class keeps its type alive";

  // A type bound to several classes in turn stays valid for all of them.
  RefPtr<NativeType> shared = ClassForm("native", "shared");
  RefPtr<ScriptClass> other = MakeClass("sharedother", 4);
  ASSERT_TRUE(shared->Bind(cls_.Get()));
  ASSERT_TRUE(shared->Bind(other.Get()));
  EXPECT_EQ(shared->GetRefCount(), 3);
  other = nullptr;
  EXPECT_EQ(shared->GetBoundClass(), nullptr) << "the bound class died";
  shared = nullptr;
  EXPECT_EQ(cls_->GetNativeType()->GetTypeName().GetKey(), Symbol("shared"));
  cls_ = nullptr;
}

TEST(NativeTypeObjectTest, ClassFormMakesScriptObjectsValueFormNone) {
  ASSERT_EQ(vrk::GarbageCollector::Get(), nullptr);
  vrk::GarbageCollector::Create();
  {
    RefPtr<ScriptClass> cls = MakeClass("objclass", 8);
    RefPtr<NativeType> plain = ClassForm("native", "objclass");
    RefPtr<NativeType> value = ValueForm("native", "objvalue", 8);
    ASSERT_TRUE(plain->Bind(cls.Get()));
    vrk::ScriptObject* object = cls->CreateObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetClass(), cls.Get());
    EXPECT_EQ(object->GetState(), 0);
    EXPECT_NE(object->GetEntryIndex(), 0u) << "script objects are collected";
    EXPECT_STREQ(object->GetClassName().GetText(), "Script: objclass");
    EXPECT_EQ(cls->GetRefCount(), 2) << "the object holds its class";
    EXPECT_EQ(value->CreateObject(cls.Get()), nullptr);
    EXPECT_EQ(plain->GetRefCount(), 2) << "the class holds its type";
    EXPECT_EQ(plain->CreateObject(nullptr), nullptr);
    RefPtr<ScriptClass> typeless = MakeClass("typeless", 4);
    EXPECT_EQ(typeless->CreateObject(), nullptr);
    vrk::GarbageCollector::Get()->Collect();
    EXPECT_EQ(cls->GetRefCount(), 1) << "the unreferenced object was collected";
  }
  EXPECT_EQ(vrk::GarbageCollector::Destroy(), 1);
}

}  // namespace
