// Looking classes up: ScriptClass::DerivesFrom along parent chains (a null
// class, a broken looping chain), ScriptObject::IsA, and the package-and-
// class lookup through the package table.
#include <gtest/gtest.h>

#include "foundation/GarbageCollector.h"
#include "script/NativeType.h"
#include "script/ScriptClass.h"
#include "script/ScriptObject.h"
#include "script/ScriptPackage.h"
#include "ScriptTestSupport.h"

namespace {

using script_test::MakeClass;
using vrk::RefPtr;
using vrk::ScriptClass;
using vrk::Symbol;

TEST(ScriptClassLookupTest, DerivesFromWalksTheParents) {
  RefPtr<ScriptClass> base = MakeClass("dl_base", 4);
  RefPtr<ScriptClass> mid = MakeClass("dl_mid", 4, base.Get());
  RefPtr<ScriptClass> leaf = MakeClass("dl_leaf", 4, mid.Get());
  EXPECT_TRUE(leaf->DerivesFrom(Symbol("dl_leaf")));
  EXPECT_TRUE(leaf->DerivesFrom(Symbol("dl_base")));
  EXPECT_FALSE(base->DerivesFrom(Symbol("dl_leaf")));
  EXPECT_FALSE(leaf->DerivesFrom(Symbol("dl_other")));
  EXPECT_FALSE(leaf->DerivesFrom(Symbol()));
  EXPECT_FALSE(ScriptClass::DerivesFrom(nullptr, Symbol("dl_base")));

  // A chain that loops (only damaged link data can make one) ends the walk.
  base->SetParent(leaf.Get());
  EXPECT_FALSE(leaf->DerivesFrom(Symbol("dl_other")));
  EXPECT_TRUE(base->DerivesFrom(Symbol("dl_mid")));
  base->SetParent(nullptr);
}

TEST(ScriptClassLookupTest, ObjectIsAItsClassAndItsParents) {
  ASSERT_EQ(vrk::GarbageCollector::Get(), nullptr);
  vrk::GarbageCollector::Create();
  {
    RefPtr<ScriptClass> base = MakeClass("isa_base", 4);
    RefPtr<ScriptClass> cls = MakeClass("isa_class", 8, base.Get());
    RefPtr<vrk::NativeType> type(
        new vrk::NativeType(vrk::SymbolPair(Symbol("native")), vrk::SymbolPair(Symbol("isa_class"))));
    ASSERT_TRUE(type->Bind(cls.Get()));
    vrk::ScriptObject* object = cls->CreateObject();
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->IsA(Symbol("isa_class")));
    EXPECT_TRUE(object->IsA(Symbol("isa_base")));
    EXPECT_FALSE(object->IsA(Symbol("isa_other")));
    vrk::GarbageCollector::Get()->Collect();
  }
  EXPECT_EQ(vrk::GarbageCollector::Destroy(), 1);
}

TEST(ScriptClassLookupTest, FindsAClassByPackageAndName) {
  RefPtr<vrk::ScriptPackage> lib(new vrk::ScriptPackage(Symbol("fc_lib")));
  RefPtr<vrk::ScriptPackage> app(new vrk::ScriptPackage(Symbol("fc_app")));
  app->AddImport(lib.Get());
  RefPtr<ScriptClass> cls = MakeClass("fc_class", 4);
  ASSERT_TRUE(lib->SetClass(Symbol("fc_class"), cls.Get()));
  EXPECT_EQ(vrk::ScriptPackage::FindClass(Symbol("fc_app"), Symbol("fc_class")), cls.Get());
  EXPECT_EQ(vrk::ScriptPackage::FindClass(Symbol("fc_lib"), Symbol("fc_class")), cls.Get());
  EXPECT_EQ(vrk::ScriptPackage::FindClass(Symbol("fc_none"), Symbol("fc_class")), nullptr);
  EXPECT_EQ(vrk::ScriptPackage::FindClass(Symbol("fc_app"), Symbol("fc_none")), nullptr);
  // A second package of a live name stays out of the table.
  RefPtr<vrk::ScriptPackage> twin(new vrk::ScriptPackage(Symbol("fc_lib")));
  EXPECT_FALSE(twin->IsRegistered());
  EXPECT_EQ(vrk::ScriptPackage::FindPackage(Symbol("fc_lib")), lib.Get());
  twin.Reset();
  EXPECT_EQ(vrk::ScriptPackage::FindPackage(Symbol("fc_lib")), lib.Get());
}

}  // namespace
