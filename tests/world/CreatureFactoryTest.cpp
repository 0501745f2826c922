#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ClassFixtures.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "platform/ResourceType.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "script/ScriptClass.h"
#include "script/ScriptPackage.h"
#include "tools/ClassTemplateWriter.h"
#include "tools/CreatureFactoryWriter.h"
#include "tools/TuneDataWriter.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureFactoryType.h"
#include "world/services/WorldLookups.h"

namespace {

using tools::ClassTemplate;
using vrk::CreatureFactory;
using vrk::CreatureFactoryType;
using vrk::RefObject;
using vrk::RefPtr;
using vrk::Symbol;

using worldtest::Body;

// Models by name, as the model type would hold them once loaded.
class FakeModelType : public ::ResourceType {
 public:
  FakeModelType() : ::ResourceType("model") {}
  RefObject* Find(const Symbol& name) override {
    auto it = models_.find(name.GetText());
    return it == models_.end() ? nullptr : it->second.Get();
  }
  RefObject* Add(const std::string& name) {
    RefObject* model = new RefObject();
    models_[name] = model;
    return model;
  }

 private:
  std::map<std::string, RefPtr<RefObject>> models_;
};

vrk::Behavior* MakeNothing(vrk::Creature*) { return nullptr; }
vrk::Behavior* MakeSoldier(vrk::Creature*) { return nullptr; }

class CreatureFactoryTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!GetStreamManager()) {
      CreateStreamManager();
      ownManager_ = true;
    }
    vrk::BehaviorRegistry::Create();
    vrk::CreateEtpDataType();
    vrk::CreateTuneDataType();
    vrk::CreateDefIntroType();
    models_ = new FakeModelType();
    CreatureFactoryType::Create();
  }
  void TearDown() override {
    held_.clear();
    CreatureFactoryType::Destroy();
    delete models_;
    vrk::DestroyDefIntroType();
    vrk::DestroyTuneDataType();
    vrk::DestroyEtpDataType();
    vrk::BehaviorRegistry::Destroy();
    if (ownManager_) DestroyStreamManager();
  }

  void LoadTemplate(const std::string& name, const ClassTemplate& t) { loader_.Template(name, t); }
  void LoadTune(ResourceType* type, const std::string& name, std::vector<uint8_t> data) {
    loader_.Tune(type, name, std::move(data));
  }
  CreatureFactory* ReadFactory(const std::string& name) { return loader_.Factory(name); }
  CreatureFactory* Load(const std::string& name, const ClassTemplate& t) { return loader_.Class(name, t); }

  bool ownManager_ = false;
  FakeModelType* models_ = nullptr;
  worldtest::ClassLoader loader_;
  std::vector<RefPtr<RefObject>>& held_ = loader_.held;
};

TEST_F(CreatureFactoryTest, BuildsFromTheClassTemplate) {
  vrk::BehaviorRegistry::RegisterFactory(vrk::BehaviorRegistry::Get(), Symbol("soldierbehavior"), MakeSoldier);
  vrk::BehaviorRegistry::RegisterFactory(vrk::BehaviorRegistry::Get(), Symbol("donothing"), MakeNothing);
  LoadTune(vrk::GetTuneDataType(), "soldier", std::vector<uint8_t>(8, 0x5A));
  LoadTune(vrk::GetDefIntroType(), "soldierbehavior", std::vector<uint8_t>(4, 1));
  models_->Add("soldier_hi");
  ClassTemplate t;
  t.modelSets = {{{"soldier_hi", 10.0f, 0}}};
  t.animSetName = "soldier_anims";
  t.behaviorType = "soldierbehavior";
  t.birthLimit = 12;
  CreatureFactory* f = Load("soldier", t);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetClassName(), Symbol("soldier"));
  EXPECT_EQ(f->GetBehaviorType(), Symbol("soldierbehavior"));
  EXPECT_EQ(f->GetAnimSetName(), Symbol("soldier_anims"));
  EXPECT_EQ(f->GetBehaviorFactory(), &MakeSoldier);
  EXPECT_EQ(f->GetAlternateBehaviorFactory(), &MakeNothing) << "an empty alternate name gives donothing";
  EXPECT_FALSE(f->IsBroken());
  EXPECT_EQ(f->GetInstanceLimit(), 12);
  EXPECT_TRUE(f->IsNotLoadingError());
  ASSERT_NE(f->GetTuneRecord(), nullptr);
  EXPECT_EQ(vrk::CreatureClass::GetData(f), f->GetTuneRecord()->GetData());
  ASSERT_NE(f->GetDefaultParameters(), nullptr);
  EXPECT_EQ(f->GetDefaultParameters()->GetName(), Symbol("soldierbehavior"));
  EXPECT_EQ(f->GetClassTemplate(), vrk::FindEtpData(vrk::GetEtpDataType(), Symbol("soldier")));
  EXPECT_EQ(f->GetModelSetCount(), 1);
  EXPECT_EQ(f->GetLevelOfDetailTable(), nullptr) << "one model per set needs no table";
  EXPECT_EQ(f->GetScriptClass(), nullptr);

  EXPECT_EQ(ReadFactory("soldier"), f) << "a second read finds the mapped factory";
  EXPECT_EQ(vrk::FindCreatureFactoryBySymbol(Symbol("soldier")), f);
}

TEST_F(CreatureFactoryTest, BehaviourNamesWithoutARegisteredFactory) {
  ClassTemplate t;
  t.modelSets = {{{"none", 0, 0}}};
  t.behaviorType = "unregistered";
  t.alternateBehaviorType = "alsounregistered";
  vrk::BehaviorRegistry::RegisterFactory(vrk::BehaviorRegistry::Get(), Symbol("donothing"), MakeNothing);
  CreatureFactory* f = Load("ghost", t);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->IsBroken());
  EXPECT_EQ(f->GetBehaviorFactory(), nullptr);
  EXPECT_EQ(f->GetAlternateBehaviorFactory(), nullptr) << "a named but unregistered alternate gives null";
  EXPECT_EQ(f->GetModelSetCount(), 0) << "a lone \"none\" entry gives no model sets";

  ClassTemplate quiet;
  CreatureFactory* g = Load("prop", quiet);
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(g->IsBroken()) << "no behaviour name is not broken";
}

TEST_F(CreatureFactoryTest, ModelSetsAndLevelOfDetailTable) {
  for (const char* m : {"a", "b", "c", "d", "e"}) models_->Add(m);
  struct Case {
    const char* what;
    std::vector<std::vector<tools::ClassModelEntry>> sets;
    std::vector<int> sizes;
    std::vector<std::vector<float>> table;  // empty: no table
  };
  const std::vector<Case> cases = {
      {"sizes 1 and 3", {{{"a", 1, 0}}, {{"b", 2, 0}, {"c", 10.0f, 1}, {"d", 30, 0}}}, {1, 3}, {{1}, {2, 10.1f, 30}}},
      {"none in the middle ends its set only",
       {{{"a", 1, 0}, {"none", 0, 0}, {"b", 2, 0}}, {{"c", 3, 0}, {"d", 4, 0}}},
       {1, 2},
       {{1}, {3, 4}}},
      {"an empty name ends its set", {{{"a", 1, 0}, {"", 0, 0}, {"b", 2, 0}}, {{"e", 5, 0}}}, {1, 1}, {}},
      {"a missing model ends the build", {{{"a", 1, 0}, {"b", 2, 0}}, {{"lost", 3, 0}, {"c", 4, 0}}, {{"d", 5, 0}}},
       {2, 0, 0}, {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    ClassTemplate t;
    t.modelSets = c.sets;
    CreatureFactory* f = Load("class" + std::to_string(n++), t);
    ASSERT_NE(f, nullptr) << c.what;
    ASSERT_EQ(f->GetModelSetCount(), static_cast<int>(c.sizes.size())) << c.what;
    for (size_t s = 0; s < c.sizes.size(); ++s) EXPECT_EQ(f->GetModelSet(s).GetCount(), c.sizes[s]) << c.what << s;
    const vrk::LevelOfDetailTable* table = f->GetLevelOfDetailTable();
    if (c.table.empty()) {
      EXPECT_EQ(table, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(table, nullptr) << c.what;
    ASSERT_EQ(table->GetSetCount(), static_cast<int>(c.table.size())) << c.what;
    for (size_t s = 0; s < c.table.size(); ++s) {
      for (size_t m = 0; m < c.table[s].size(); ++m) EXPECT_EQ(table->GetValues(s)[m], c.table[s][m]) << c.what;
    }
  }
  EXPECT_EQ(models_->Find(Symbol("a"))->GetRefCount(), 1 + 4u) << "each factory holds its models";
}

TEST_F(CreatureFactoryTest, MissingClassesFallBackToLoadingError) {
  CreatureFactoryType* type = CreatureFactoryType::Get();
  EXPECT_EQ(vrk::FindCreatureFactoryBySymbol(Symbol("nowhere")), nullptr) << "no loadingerror class either";
  EXPECT_TRUE(type->IsMissing(Symbol("loadingerror")));

  CreatureFactory* error = Load("loadingerror", ClassTemplate{});
  ASSERT_NE(error, nullptr);
  EXPECT_FALSE(error->IsNotLoadingError());
  EXPECT_EQ(vrk::FindCreatureFactoryBySymbol(Symbol("unloaded")), error);
  EXPECT_EQ(vrk::FindCreatureFactoryBySymbol(Symbol("unloaded")), error) << "asked twice";
  EXPECT_EQ(vrk::FindExistingCreatureFactory(Symbol("unloaded")), error) << "the miss is remembered";
  EXPECT_EQ(vrk::FindExistingCreatureFactory(Symbol("neverasked")), nullptr);
  EXPECT_FALSE(type->IsMissing(Symbol("neverasked")));
}

TEST_F(CreatureFactoryTest, LastReferenceUnmapsTheFactory) {
  CreatureFactory* f = Load("shortlived", ClassTemplate{});
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(CreatureFactoryType::Get()->GetFactoryCount(), 1);
  held_.clear();
  EXPECT_EQ(CreatureFactoryType::Get()->GetFactoryCount(), 0);
  EXPECT_EQ(vrk::FindExistingCreatureFactory(Symbol("shortlived")), nullptr);
}

TEST_F(CreatureFactoryTest, FactoryWithoutTemplateStaysEmpty) {
  CreatureFactory* f = ReadFactory("untemplated");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetClassTemplate(), nullptr);
  EXPECT_EQ(f->GetModelSetCount(), 0);
  EXPECT_EQ(f->GetBehaviorFactory(), nullptr);
  EXPECT_FALSE(f->IsBroken());
  EXPECT_EQ(f->GetInstanceLimit(), -1);
}

TEST_F(CreatureFactoryTest, DamagedRecordsAreRefusedWithAReport) {
  struct Case {
    const char* what;
    std::string name;
    std::vector<uint8_t> body;
    std::vector<std::string> locals;
    const char* report;
  };
  const std::vector<Case> cases = {
      {"empty body", "a", {}, {"a"}, "cut short"},
      {"one byte", "a", {0}, {"a"}, "cut short"},
      {"index outside the list", "a", {5, 0}, {"a"}, "outside"},
      {"no local list", "a", {0, 0}, {}, "outside"},
      {"no class name", "", {0, 0}, {"a"}, "no class name"},
  };
  for (const auto& c : cases) {
    Body body(c.body, c.locals);
    testing::internal::CaptureStderr();
    RefObject* r = CreatureFactoryType::Get()->Read(body.input, Symbol(c.name.c_str()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, nullptr) << c.what;
    EXPECT_NE(err.find(c.report), std::string::npos) << c.what << ": " << err;
  }
  EXPECT_EQ(CreatureFactoryType::Get()->GetFactoryCount(), 0);

  // A class template cut short is refused by its type; the factory of the
  // class then stays empty.
  std::vector<std::string> locals;
  tools::ResourceWriter w;
  ClassTemplate t;
  t.behaviorType = "soldierbehavior";
  tools::AppendClassTemplate(w, t, locals);
  std::vector<uint8_t> cut(w.Data().begin(), w.Data().end() - 3);
  Body body(cut, locals);
  EXPECT_EQ(vrk::GetEtpDataType()->Read(body.input, Symbol("cut")), nullptr);
  CreatureFactory* f = ReadFactory("cut");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetClassTemplate(), nullptr);
  EXPECT_FALSE(f->IsBroken());
}

TEST_F(CreatureFactoryTest, ScriptClassPaths) {
  RefPtr<vrk::ScriptPackage> creatures(new vrk::ScriptPackage(Symbol("creatures")));
  RefPtr<vrk::ScriptPackage> weapons(new vrk::ScriptPackage(Symbol("weapons")));
  RefPtr<vrk::ScriptClass> soldier(new vrk::ScriptClass(Symbol("soldier")));
  RefPtr<vrk::ScriptClass> rifle(new vrk::ScriptClass(Symbol("rifle")));
  ASSERT_TRUE(creatures->SetClass(Symbol("soldier"), soldier.Get()));
  ASSERT_TRUE(weapons->SetClass(Symbol("rifle"), rifle.Get()));
  const Symbol fallback("creatures");
  struct Case {
    const char* path;
    vrk::ScriptClass* expected;
  };
  const Case cases[] = {
      {"soldier", soldier.Get()},           {"Creatures/Soldier", soldier.Get()},
      {"weapons/rifle", rifle.Get()},       {"weapons/extra/rifle", rifle.Get()},
      {"rifle", nullptr},                   {"nopackage/rifle", nullptr},
      {"", nullptr},                        {"weapons/", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(vrk::FindScriptClassByPath(c.path, fallback), c.expected) << c.path;
  testing::internal::CaptureStderr();
  EXPECT_EQ(vrk::FindScriptClassByPath(std::string(300, 'a').c_str(), fallback), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("too long"), std::string::npos);

  ClassTemplate t;
  t.scriptClassPath = "WEAPONS/Rifle";
  CreatureFactory* f = Load("armed", t);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetScriptClass(), rifle.Get());
  held_.clear();
}

}  // namespace
