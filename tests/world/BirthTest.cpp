// Creature birth: by class name through the factories, the loading-error
// placeholder for classes that are not loaded, the names invented for
// unnamed births, the refusal and flag rules of a class, the hand-over of
// behaviour parameters, and the creatures of a region's placed entities.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ClassFixtures.h"
#include "platform/StreamManager.h"
#include "script/ScriptClass.h"
#include "script/ScriptPackage.h"
#include "support/EeRunner.h"
#include "render/models/RenderModel.h"
#include "tools/RegionWriter.h"
#include "tools/RenderModelWriter.h"
#include "tools/SymbolListWriter.h"
#include "CreatureWorld.h"
#include "world/creatures/Behavior.h"
#include "world/cells/CellGroup.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/regions/RegionRegistry.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureLists.h"
#include "world/models/Model.h"
#include "world/models/ModelManager.h"
#include "world/regions/Region.h"
#include "world/regions/RegionType.h"
#include "world/creatures/StateStream.h"
#include "world/services/WorldLookups.h"

namespace {

using console::test::RunOnEe;
using tools::ClassTemplate;
using vrk::Creature;
using vrk::CreatureFactory;
using vrk::CreatureFactoryType;
using vrk::String;
using vrk::Symbol;
using vrk::Vector3;

// What the main behaviours of the test classes were given.
struct Seen {
  const Creature* owner;
  const void* parameters;
  const void* classData;
};
std::vector<Seen> g_seen;

class Probe : public vrk::Behavior {
 public:
  void Initialise(const void* parameters) override { g_seen.push_back({GetOwner(), parameters, GetClassData()}); }
};
vrk::Behavior* MakeProbe(Creature*) { return new Probe(); }
class Idle : public vrk::Behavior {};
vrk::Behavior* MakeIdle(Creature*) { return new Idle(); }

// A caller's parameters object that counts its deletions.
int g_deleted = 0;
class CountedParameters : public vrk::BehaviorParameters {
 public:
  ~CountedParameters() override { ++g_deleted; }
};

const Vector3 kOrigin(0.0f, 0.0f, 0.0f);

class BirthTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] {
      if (!GetStreamManager()) {
        CreateStreamManager();
        ownManager_ = true;
      }
      worldtest::CreateClassTypes();
      vrk::BehaviorRegistry::RegisterFactory(vrk::BehaviorRegistry::Get(), Symbol("probe"), &MakeProbe);
      vrk::BehaviorRegistry::RegisterFactory(vrk::BehaviorRegistry::Get(), Symbol("donothing"), &MakeIdle);
      worldtest::EnterCreatureWorld(&frame_);
      g_seen.clear();
      g_deleted = 0;
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      worldtest::LeaveCreatureWorld();
      held_.clear();
      loader_.held.clear();
      worldtest::DestroyClassTypes();
      if (ownManager_) DestroyStreamManager();
    });
  }

  // A class whose main behaviour is the probe, with default parameters and
  // class data of its own.
  CreatureFactory* ProbeClass(const std::string& name, ClassTemplate t = {}) {
    t.behaviorType = "probe";
    if (!vrk::FindDefIntro(vrk::GetDefIntroType(), Symbol("probe"))) {
      loader_.Tune(vrk::GetDefIntroType(), "probe", {1, 2, 3, 4});
    }
    loader_.Tune(vrk::GetTuneDataType(), name, {9, 9, 9, 9});
    return loader_.Class(name, t);
  }

  static Creature* Unnamed(CreatureFactory* f, vrk::BehaviorParameters* parameters = nullptr, uint32_t flags = 0) {
    vrk::BirthParams params;
    params.factory = f;
    params.parameters = parameters;
    params.flags = flags;
    return vrk::BirthCreature(params);
  }

  static std::string NameOf(const Creature* c) { return c ? c->GetName().GetText() : "(none)"; }

  worldtest::ClassLoader loader_;
  std::vector<vrk::RefPtr<vrk::RefObject>> held_;
  bool ownManager_ = false;
  static inline uint32_t frame_ = 5;
};

TEST_F(BirthTest, ByClassNameWithTheClassDefaults) {
  RunOnEe([this] {
    CreatureFactory* soldier = ProbeClass("soldier");
    ASSERT_NE(soldier, nullptr);
    Creature* c = vrk::CreateCreature("soldier", Vector3(1, 2, 3), Vector3(0, 0, 0.5f), Vector3::kOne, nullptr,
                                      String(), nullptr, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetFactory(), soldier);
    EXPECT_EQ(NameOf(c), "birthed soldier_001");
    EXPECT_EQ(c->GetPosition().x, 1.0f);
    EXPECT_EQ(c->GetPosition().z, 3.0f);
    EXPECT_EQ(c->GetOrientation().z, 0.5f);
    EXPECT_EQ(c->GetRegion(), nullptr) << "game-created creatures have no owning region";
    EXPECT_TRUE(c->IsInitialised());
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].owner, c);
    EXPECT_EQ(g_seen[0].parameters, soldier->GetDefaultParameters()->GetData()) << "the class's default parameters";
    EXPECT_EQ(g_seen[0].classData, vrk::CreatureClass::GetData(soldier));
    EXPECT_FALSE(c->GetBirthParameters().Owns());
    EXPECT_EQ(soldier->GetBirthCount(), 1);

    // A caller's object goes to the creature, which deletes it once.
    auto* own = new CountedParameters();
    Creature* d = vrk::CreateCreatureUnitScale("soldier", own, c);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(g_seen.back().parameters, own);
    EXPECT_TRUE(d->GetBirthParameters().Owns());
    EXPECT_EQ(d->GetPosition().x, 0.0f);
    delete d;
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(soldier->GetBirthCount(), 2) << "deaths do not give births back";
  });
}

TEST_F(BirthTest, InventedNamesCountUnnamedBirthsOnly) {
  RunOnEe([this] {
    CreatureFactory* f = ProbeClass("grunt");
    ASSERT_NE(f, nullptr);
    std::vector<std::string> names;
    names.push_back(NameOf(Unnamed(f)));
    names.push_back(NameOf(Unnamed(f)));
    names.push_back(NameOf(vrk::CreateCreature("grunt", kOrigin, kOrigin, Vector3::kOne, nullptr, "sarge", nullptr,
                                               nullptr)));
    names.push_back(NameOf(Unnamed(f)));
    EXPECT_EQ(names, (std::vector<std::string>{"birthed grunt_001", "birthed grunt_002", "sarge", "birthed grunt_003"}));
    EXPECT_EQ(f->GetNamingCount(), 3);

    const struct {
      int counter;
      const char* name;
    } formats[] = {{1, "birthed grunt_001"}, {42, "birthed grunt_042"}, {999, "birthed grunt_999"},
                   {1000, "birthed grunt_1000"}, {123456, "birthed grunt_123456"}};
    for (const auto& c : formats) EXPECT_STREQ(vrk::MakeBirthName(Symbol("grunt"), c.counter).CStr(), c.name);
  });
}

TEST_F(BirthTest, UnloadedClassesAreBornFromTheOneLoadingErrorFactory) {
  RunOnEe([this] {
    auto* lost = new CountedParameters();
    EXPECT_EQ(vrk::CreateCreatureUnitScale("ghost", lost, nullptr), nullptr) << "no loading-error class either";
    EXPECT_EQ(g_deleted, 1) << "the given object is deleted by the failed birth";

    CreatureFactory* error = ProbeClass("loadingerror");
    ASSERT_NE(error, nullptr);
    Creature* a = vrk::CreateCreature("ghost", Vector3(5, 6, 7), kOrigin, Vector3::kOne, nullptr, String(), nullptr,
                                      nullptr);
    Creature* b = vrk::CreateCreatureUnitScale("phantom", nullptr, nullptr);
    Creature* c = vrk::CreateCreatureUnitScale("ghost", nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    for (Creature* x : {a, b, c}) EXPECT_EQ(x->GetFactory(), error);
    EXPECT_EQ(a->GetPosition().y, 6.0f) << "the placeholder stands where the class was asked for";
    EXPECT_EQ(NameOf(b), "birthed loadingerror_002");
    EXPECT_EQ(CreatureFactoryType::Get()->GetFactoryCount(), 1) << "one factory for every missing class";
    EXPECT_EQ(error->GetBirthCount(), 3);
  });
}

// The models a creature is born with: one model for each of its class's
// model sets (their entries its parts), or the loading-error model for a
// class without any, and nothing when that is not loaded either. The
// creature holds what it was built on for as long as it lives.
TEST_F(BirthTest, CreaturesAreBornOnTheirClassModelsOrTheLoadingErrorModel) {
  RunOnEe([this] {
    vrk::ModelManager::Create();
    const std::vector<uint8_t> bytes = tools::WriteRenderModel(tools::TexturedBoxModel(1.0f, 1.0f, 1.0f));
    const auto add = [&](const char* name) {
      auto* model = new (vrk::kMemModel) vrk::Model(Symbol(name));
      model->SetRenderModel(vrk::CreateRenderModel(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr));
      vrk::ModelManager::Get()->AddModel(model);
      held_.emplace_back(model);
    };
    add("body");
    add("body_far");
    add("cart");
    ClassTemplate modelled;
    modelled.modelSets = {{{"body", 0.0f, 0}, {"body_far", 10.0f, 0}}, {{"cart", 0.0f, 0}}};
    CreatureFactory* withModels = ProbeClass("modelled", modelled);
    CreatureFactory* without = ProbeClass("bare");
    ASSERT_NE(withModels, nullptr);
    ASSERT_NE(without, nullptr);
    Creature* a = Unnamed(withModels);
    Creature* none = Unnamed(without);  // the loading-error model is not loaded yet
    add("helper_objects/loadingerror/loadingerror");
    Creature* b = Unnamed(without);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(none, nullptr);
    ASSERT_NE(b, nullptr);

    const struct {
      const char* what;
      const vrk::ModelSetInst* entity;
      int32_t models, parts;
      const char* first;  // nullptr: no part
    } cases[] = {
        {"a class with two model sets", a, 2, 2, "body"},
        {"a class without models, the loading-error model missing", none, 0, 0, nullptr},
        {"a class without models", b, 1, 1, "helper_objects/loadingerror/loadingerror"},
    };
    for (const auto& c : cases) {
      const vrk::ModelSet* set = c.entity->GetModelSet();
      EXPECT_EQ(set != nullptr ? set->GetModelCount() : 0, c.models) << c.what;
      EXPECT_EQ(c.entity->GetPartCount(), c.parts) << c.what;
      const vrk::Model* part = c.entity->GetPart(0);
      EXPECT_EQ(part != nullptr ? part->GetName().GetText() : "(none)", std::string(c.first ? c.first : "(none)"))
          << c.what;
      EXPECT_EQ(c.entity->GetRenderInstance(0) != nullptr, c.first != nullptr) << c.what << ": drawn from its part";
    }
    // The class's level-of-detail values reach its creatures, model by
    // model; the loading-error model has none.
    ASSERT_NE(a->GetLodTable(), nullptr);
    EXPECT_EQ(a->GetLodTable()[0], 0.0f);
    EXPECT_EQ(a->GetLodTable()[1], 10.0f);
    a->SelectModel(1);
    ASSERT_NE(a->GetLodTable(), nullptr);
    EXPECT_EQ(a->GetLodTable()[0], 0.0f);
    a->SelectModel(0);
    EXPECT_EQ(b->GetLodTable(), nullptr);

    // The sets live with their creatures: deleting them after the models'
    // other holders are gone releases everything in order.
    held_.clear();
    vrk::ModelManager::Destroy();
    delete a;
    delete b;
    delete none;
  });
}

// The refusal and flag rules of a class, birth by birth.
TEST_F(BirthTest, FlagAndLimitRules) {
  struct Case {
    const char* what;
    int32_t limit;
    bool noBirth;        // template flag 0
    bool broken;         // a behaviour name nobody registered
    bool runSuspended;   // template flag 15
    int attempts;
    int born;
  };
  const Case cases[] = {
      {"unlimited", -1, false, false, false, 4, 4},
      {"limit 2", 2, false, false, false, 4, 2},
      {"limit 0", 0, false, false, false, 2, 0},
      {"flag 0 refuses every birth", -1, true, false, false, 2, 0},
      {"a broken class refuses every birth", -1, false, true, false, 2, 0},
      {"flag 15 runs while the world is suspended", 3, false, false, true, 3, 3},
  };
  RunOnEe([&] {
    int n = 0;
    for (const Case& c : cases) {
      ClassTemplate t;
      t.birthLimit = c.limit;
      t.flags[0] = c.noBirth;
      t.flags[15] = c.runSuspended;
      const std::string name = "class" + std::to_string(n++);
      CreatureFactory* f = c.broken ? [&] {
        t.behaviorType = "unregistered";
        return loader_.Class(name, t);
      }()
                                    : ProbeClass(name, t);
      ASSERT_NE(f, nullptr) << c.what;
      int born = 0;
      g_deleted = 0;
      for (int i = 0; i < c.attempts; ++i) {
        Creature* creature = Unnamed(f, new CountedParameters());
        if (creature == nullptr) continue;
        ++born;
        EXPECT_EQ((creature->GetStateWord() & Creature::kProcessWhilePaused) != 0, c.runSuspended) << c.what;
        delete creature;  // a death gives no birth back
      }
      EXPECT_EQ(born, c.born) << c.what;
      EXPECT_EQ(f->GetBirthCount(), c.born) << c.what << ": refusals are not counted";
      EXPECT_EQ(f->GetNamingCount(), c.attempts) << c.what << ": refused births still use a number";
      EXPECT_EQ(g_deleted, c.attempts) << c.what << ": every parameters object deleted exactly once";
    }
  });
}

TEST_F(BirthTest, AlternateBirthsHaveNoScriptClassAndTheAlternateBehaviour) {
  RunOnEe([this] {
    vrk::RefPtr<vrk::ScriptPackage> creatures(new vrk::ScriptPackage(Symbol("creatures")));
    vrk::RefPtr<vrk::ScriptClass> script(new vrk::ScriptClass(Symbol("turret")));
    ASSERT_TRUE(creatures->SetClass(Symbol("turret"), script.Get()));
    ClassTemplate t;
    t.scriptClassPath = "turret";
    CreatureFactory* f = ProbeClass("turret", t);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->GetScriptClass(), script.Get());

    Creature* normal = Unnamed(f);
    Creature* alternate = Unnamed(f, nullptr, vrk::kBirthAlternate);
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(alternate, nullptr);
    EXPECT_EQ(normal->GetScriptClass(), script.Get());
    EXPECT_EQ(normal->GetMainBehavior()->GetFactory(), &MakeProbe);
    EXPECT_EQ(alternate->GetScriptClass(), nullptr);
    ASSERT_NE(alternate->GetMainBehavior(), nullptr);
    EXPECT_EQ(alternate->GetMainBehavior()->GetFactory(), &MakeIdle) << "no alternate name: donothing";

    vrk::RefPtr<vrk::ScriptClass> other(new vrk::ScriptClass(Symbol("other")));
    vrk::BirthParams params;
    params.factory = f;
    params.scriptClass = other.Get();
    Creature* overridden = vrk::BirthCreature(params);
    ASSERT_NE(overridden, nullptr);
    EXPECT_EQ(overridden->GetScriptClass(), other.Get());
    vrk::DestroyAllCreatures();
  });
}

// A region's placed entities, read through the writer, and their creatures.
class RegionBirthTest : public BirthTest {
 protected:
  vrk::Region* ReadRegion(const char* name, const std::vector<tools::RegionEntity>& entities) {
    std::vector<std::string> locals;
    tools::ResourceWriter w;
    tools::AppendRegionEntities(w, entities, locals);
    worldtest::Body body(w.Data(), locals);
    auto* region = new vrk::Region(Symbol(name));
    held_.emplace_back(region);
    EXPECT_TRUE(region->ReadEntities(body.input));
    return region;
  }
  static tools::RegionEntity Entity(const char* name, const char* cls, float x, bool conditional = false) {
    tools::RegionEntity e;
    e.name = name;
    e.className = cls;
    e.position[0] = x;
    e.rotation[2] = 0.25f;
    e.conditional = conditional;
    e.properties.data = {7, 7, 7, 7};
    return e;
  }
  static std::vector<std::string> ActiveNames() {
    std::vector<std::string> names;
    for (Creature* c : vrk::GetActiveCreatures()) names.push_back(NameOf(c));
    return names;
  }
};

TEST_F(RegionBirthTest, EntitiesAreFiledByClassAndName) {
  RunOnEe([this] {
    vrk::Region* region = ReadRegion("yard", {Entity("Gate", "Door", 1), Entity("gate", "door", 2),
                                              Entity("gate", "lamp", 3), Entity("orphan", "", 4)});
    EXPECT_EQ(region->GetEntityCount(), 2) << "a duplicate keeps the first record; no class files nothing";
    const vrk::EntityPlacement* gate = region->FindEntity(Symbol("gate"), Symbol("door"));
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->first.x, 1.0f);
    EXPECT_EQ(region->FindEntity(Symbol("gate"), Symbol()), nullptr);
    EXPECT_FALSE(region->FindEntityClass(Symbol("gate")).IsEmpty());
    EXPECT_TRUE(region->FindEntityClass(Symbol("nobody")).IsEmpty());
  });
}

TEST_F(RegionBirthTest, BadEntityListsAreReportedAndKeepWhatWasRead) {
  RunOnEe([this] {
    std::vector<std::string> locals;
    tools::ResourceWriter w;
    tools::AppendRegionEntities(w, {Entity("a", "door", 1), Entity("b", "door", 2)}, locals);
    const std::vector<uint8_t> whole = w.Data();
    const struct {
      const char* what;
      size_t keep;
      int filed;
    } cases[] = {{"no count", 2, 0}, {"second entity cut short", whole.size() - 6, 1}};
    for (const auto& c : cases) {
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.keep));
      worldtest::Body body(cut, locals);
      vrk::Region region(Symbol("cut"));
      testing::internal::CaptureStderr();
      EXPECT_FALSE(region.ReadEntities(body.input)) << c.what;
      EXPECT_NE(testing::internal::GetCapturedStderr().find("region cut"), std::string::npos) << c.what;
      EXPECT_EQ(region.GetEntityCount(), c.filed) << c.what;
    }
  });
}

TEST_F(RegionBirthTest, BirthsGroupByPriorityThenNameAndInitialiseAfterwards) {
  RunOnEe([this] {
    ClassTemplate high;
    high.groupPriority = 5.0f;
    ProbeClass("zeppelin", high);
    ProbeClass("alpha");
    ProbeClass("beta");
    ClassTemplate never;
    never.flags[6] = true;
    ProbeClass("marker", never);
    ProbeClass("loadingerror");
    vrk::Region* region =
        ReadRegion("yard", {Entity("b2", "beta", 1), Entity("b1", "beta", 2), Entity("z1", "zeppelin", 3),
                            Entity("a1", "alpha", 4), Entity("m1", "marker", 5), Entity("c1", "alpha", 6, true),
                            Entity("u1", "unloaded", 8)});
    EXPECT_EQ(region->BirthEntities(), 5);
    EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"z1", "a1", "b1", "b2", "u1"}))
        << "priority first, then class names, then entity names; flag 6 and conditional entities wait";
    ASSERT_EQ(g_seen.size(), 5u) << "every creature initialised";
    for (Creature* c : vrk::GetActiveCreatures()) {
      EXPECT_TRUE(c->IsInitialised()) << NameOf(c);
      EXPECT_NE(c->GetStateWord() & Creature::kProcessHook, 0u) << NameOf(c);
      EXPECT_EQ(c->GetRegion(), region) << NameOf(c);
      EXPECT_EQ(c->GetLookupRegion(), region) << NameOf(c);
    }
    Creature* z1 = vrk::GetActiveCreatures().front();
    EXPECT_EQ(z1->GetPosition().x, 3.0f);
    EXPECT_EQ(z1->GetOrientation().z, 0.25f);
    const vrk::EntityPlacement* record = region->FindEntity(Symbol("z1"), Symbol("zeppelin"));
    EXPECT_EQ(g_seen[0].parameters, record->tune->GetData()) << "the entity's properties are its parameters";
    Creature* u1 = vrk::GetActiveCreatures().back();
    EXPECT_EQ(u1->GetFactory()->GetClassName(), Symbol("loadingerror"));
    EXPECT_EQ(u1->GetPosition().x, 8.0f) << "the placeholder stands at the entity's place";
    EXPECT_EQ(region->GetFactoryCount(), 5) << "the region keeps its classes' factories";
    EXPECT_FALSE(Creature::s_deferInitialisation);
    EXPECT_FALSE(Creature::s_deferProcessHook);
    vrk::DestroyAllCreatures();
  });
}

TEST_F(RegionBirthTest, PlacementsTakeSavedPlacesAndTheRegionsScriptClass) {
  RunOnEe([this] {
    vrk::RefPtr<vrk::ScriptPackage> creatures(new vrk::ScriptPackage(Symbol("creatures")));
    vrk::RefPtr<vrk::ScriptPackage> level(new vrk::ScriptPackage(Symbol("dam_level_2")));
    vrk::RefPtr<vrk::ScriptClass> generic(new vrk::ScriptClass(Symbol("guard")));
    vrk::RefPtr<vrk::ScriptClass> special(new vrk::ScriptClass(Symbol("bob")));
    ASSERT_TRUE(creatures->SetClass(Symbol("guard"), generic.Get()));
    ASSERT_TRUE(level->SetClass(Symbol("bob"), special.Get()));
    ClassTemplate t;
    t.scriptClassPath = "guard";
    CreatureFactory* guard = ProbeClass("guard", t);
    ASSERT_NE(guard, nullptr);
    // Leading non-letters go, other characters become "_".
    vrk::Region* region = ReadRegion("2 dam-level 2\r\n", {Entity("bob", "guard", 1), Entity("tom", "guard", 2)});
    EXPECT_EQ(region->GetScriptName(), Symbol("dam_level_2"));

    uint8_t saved[64] = {};
    vrk::StateWriter writer(saved, sizeof saved);
    writer.WriteVector3(Vector3(40, 50, 60));
    writer.WriteVector3(Vector3(0, 0, 1));
    vrk::StateReader reader(saved, writer.GetOffset());
    const vrk::EntityHandle bob{region->FindEntity(Symbol("bob"), Symbol("guard")), Symbol("guard"), Symbol("bob")};
    Creature* b = vrk::CreateCreatureFromPlacement(guard, bob, region, reader, nullptr, nullptr, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetPosition().y, 50.0f) << "the saved place";
    EXPECT_EQ(b->GetOrientation().z, 1.0f);
    EXPECT_EQ(b->GetScriptClass(), special.Get()) << "the region's class of the entity's name";
    EXPECT_EQ(NameOf(b), "bob");
    EXPECT_EQ(guard->GetNamingCount(), 0) << "placements invent no names";

    const vrk::EntityHandle tom{region->FindEntity(Symbol("tom"), Symbol("guard")), Symbol("guard"), Symbol("tom")};
    Creature* t2 = vrk::CreateCreatureFromPlacement(guard, tom, region, vrk::StateReader::Empty(), nullptr, nullptr, 0);
    ASSERT_NE(t2, nullptr);
    EXPECT_EQ(t2->GetPosition().x, 2.0f) << "no saved state: the record's place";
    EXPECT_EQ(t2->GetScriptClass(), generic.Get()) << "no class of that name in the region's package";
    vrk::DestroyAllCreatures();
  });
}

// Marker-placed entities take the models of the marker of their name in
// the region's cell groups and follow it; the marker map leaves out markers
// named like a class of the "creatures" package, and a class that ignores
// model overrides keeps its own models.
TEST_F(RegionBirthTest, MarkerPlacedEntitiesTakeTheirMarkersModels) {
  RunOnEe([this] {
    vrk::RefPtr<vrk::ScriptPackage> creatures(new vrk::ScriptPackage(Symbol("creatures")));
    vrk::RefPtr<vrk::ScriptClass> scripted(new vrk::ScriptClass(Symbol("scripted")));
    ASSERT_TRUE(creatures->SetClass(Symbol("scripted"), scripted.Get()));
    vrk::ModelManager::Create();
    const auto add = [&](const char* name) {
      auto* model = new (vrk::kMemModel) vrk::Model(Symbol(name));
      model->SetFlags(vrk::Model::kRenderable);
      vrk::ModelManager::Get()->AddModel(model);
      held_.emplace_back(model);
      return model;
    };
    vrk::Model* own = add("crate_own");
    vrk::Model* lent = add("crate_lent");
    vrk::Model* far = add("crate_lent_far");
    ClassTemplate plain;
    plain.modelSets = {{{"crate_own", 0.0f, 0}, {"crate_own", 20.0f, 0}}};
    ClassTemplate stubborn = plain;
    stubborn.flags[12] = true;  // ignores model overrides
    CreatureFactory* crate = ProbeClass("crate", plain);
    CreatureFactory* fixed = ProbeClass("fixedcrate", stubborn);
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(fixed, nullptr);

    vrk::RefPtr<vrk::CellGroup> group(new vrk::CellGroup(Symbol("yard_group")));
    const auto marker = [&](const char* name, std::vector<vrk::Model*> slot0) {
      vrk::Array<vrk::MarkerInstance::ModelSlot> slots(vrk::kMemCell);
      slots.Add(vrk::MarkerInstance::ModelSlot(vrk::kMemCell));
      for (vrk::Model* m : slot0) slots[0].Add(vrk::RefPtr<vrk::Model>(m));
      vrk::Array<vrk::MemoryBuffer> blocks(vrk::kMemCell);
      const float rotation[3] = {};
      vrk::MarkerInstance* m = group->AddMarker();
      m->Init(Vector3(), rotation, group.Get(), vrk::Array<int32_t>(vrk::kMemCell), slots, Symbol(name), Symbol(),
              vrk::Array<Symbol>(vrk::kMemCell), true, blocks);
      return m;
    };
    vrk::MarkerInstance* first = marker("crate1", {own});
    vrk::MarkerInstance* crate1 = marker("crate1", {lent, far});  // the later one of a name wins
    marker("crate2", {lent});
    marker("scripted", {lent});
    marker("", {lent});

    std::vector<tools::RegionEntity> entities = {Entity("crate1", "crate", 1), Entity("crate2", "fixedcrate", 2),
                                                 Entity("crate3", "crate", 3)};
    for (tools::RegionEntity& e : entities) e.markerPlaced = true;
    vrk::Region* region = ReadRegion("yard", entities);
    region->AddCellGroup(Symbol("yard_group"), group.Get());
    region->FixupMarkers();
    EXPECT_EQ(region->GetMarkerCount(), 2) << "crate1 and crate2";
    EXPECT_EQ(region->FindMarker(Symbol("crate1")), crate1);
    EXPECT_EQ(region->FindMarker(Symbol("scripted")), nullptr);

    const auto birth = [&](const char* name, CreatureFactory* f) {
      return region->CreateCreatureFromEntity(Symbol(name), f->GetClassName(), region->FindEntityByName(Symbol(name)),
                                              f, vrk::StateReader::Empty());
    };
    Creature* c1 = birth("crate1", crate);
    Creature* c2 = birth("crate2", fixed);
    Creature* c3 = birth("crate3", crate);
    ASSERT_NE(c1, nullptr);
    ASSERT_NE(c2, nullptr);
    ASSERT_NE(c3, nullptr);
    EXPECT_EQ(c1->ModelSetInst::GetPart(0), lent) << "the marker's models";
    EXPECT_EQ(c1->ModelSetInst::GetPart(1), far);
    EXPECT_EQ(c1->GetLodTable(), nullptr) << "lent models come without the class's values";
    EXPECT_NE(crate1->GetObserver(), nullptr) << "the creature follows its marker";
    EXPECT_EQ(first->GetObserver(), nullptr);
    EXPECT_EQ(c2->ModelSetInst::GetPart(0), own) << "the class ignores overrides";
    EXPECT_EQ(c3->ModelSetInst::GetPart(0), own) << "no marker of its name";

    // The marker going releases the creature's drawing; shown again, it is
    // back on model 0.
    c1->SelectModel(0);
    crate1->GetObserver()->OnMarkerGone(*crate1);
    EXPECT_EQ(c1->GetRenderInstance(0), nullptr);
    crate1->GetObserver()->OnMarkerShown(*crate1);
    EXPECT_EQ(c1->GetModelIndex(), 0);
    vrk::DestroyAllCreatures();
    crate1->GetObserver()->OnMarkerShown(*crate1);  // the creature is gone: nothing happens
    group = nullptr;
    held_.clear();
    vrk::ModelManager::Destroy();
  });
}

// A region chunk read by the "region" type, brought online with its
// creatures, then dumped.
TEST_F(RegionBirthTest, RegionChunksAreFiledThenBroughtOnlineAndDumped) {
  RunOnEe([this] {
    vrk::RegionType::Create();
    ProbeClass("sentry");
    tools::RegionChunk chunk;
    chunk.headerSymbols[0] = "music_a";
    chunk.headerSymbols[1] = "sky";
    chunk.headerFlag = true;
    chunk.cellGroups = {"hall", "yard"};
    chunk.entities = {Entity("east", "sentry", 1), Entity("west", "sentry", 2)};
    std::vector<std::string> locals;
    tools::ResourceWriter w;
    tools::AppendRegionChunk(w, chunk, locals);
    {
      worldtest::Body body(w.Data(), locals);
      EXPECT_EQ(vrk::RegionType::Get()->Read(body.input, Symbol("level1")), nullptr);
      worldtest::Body again(w.Data(), locals);
      vrk::RegionType::Get()->Read(again.input, Symbol("level1"));
    }
    EXPECT_EQ(vrk::RegionType::Get()->GetFiledCount(), 1) << "a second chunk of a filed name is ignored";
    vrk::RefPtr<vrk::Region> region = vrk::RegionType::Get()->TakeRegion(String("level1"));
    ASSERT_TRUE(region);
    EXPECT_EQ(region->GetHeaderSymbol(0), Symbol("music_a"));
    EXPECT_EQ(region->GetHeaderSymbol(1), Symbol("sky"));
    EXPECT_TRUE(region->GetHeaderFlag());
    EXPECT_EQ(region->GetStringTable(), nullptr);
    ASSERT_EQ(region->GetCellGroups().GetCount(), 2);
    EXPECT_EQ(region->GetCellGroups()[1].name, Symbol("yard"));
    EXPECT_EQ(region->GetEntityCount(), 2);
    EXPECT_FALSE(vrk::RegionType::Get()->TakeRegion(String("level1"))) << "taken once";

    // Filed again, then brought online as the code bigfile's regions are.
    worldtest::Body body(w.Data(), locals);
    vrk::RegionType::Get()->Read(body.input, Symbol("level1"));
    EXPECT_EQ(vrk::LoadNamedBigFileRegions(), 1);
    EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"east", "west"}));
    Creature* loose = vrk::CreateCreatureUnitScale("sentry", nullptr, nullptr);
    ASSERT_NE(loose, nullptr);
    // Creatures made on the region's behalf go with it once attached.
    Creature* east = vrk::GetActiveCreatures().front();
    Creature* adopted = vrk::CreateCreatureUnitScale("sentry", nullptr, east);
    Creature* dead = vrk::CreateCreatureUnitScale("sentry", nullptr, east);
    ASSERT_NE(adopted, nullptr);
    ASSERT_NE(dead, nullptr);
    EXPECT_EQ(adopted->GetRegion(), nullptr);
    EXPECT_EQ(adopted->GetLookupRegion(), east->GetLookupRegion()) << "the parent's lookup region";
    adopted->AttachToRegion();
    dead->AttachToRegion();
    loose->AttachToRegion();  // no lookup region: nothing
    EXPECT_EQ(east->GetLookupRegion()->GetOwnedCreatureCount(), 2);
    delete dead;  // gone before the dump: passed over
    vrk::DumpAllRegions();
    EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"birthed sentry_001"})) << "only the region's creatures go";
    EXPECT_EQ(vrk::GetRegisteredRegionCount(), 0);
    vrk::RegionType::Destroy();
  });
}

TEST_F(RegionBirthTest, BadRegionChunksAreReported) {
  RunOnEe([this] {
    tools::RegionChunk chunk;
    chunk.cellGroups = {"hall"};
    chunk.entities = {Entity("east", "sentry", 1)};
    std::vector<std::string> locals;
    tools::ResourceWriter w;
    tools::AppendRegionChunk(w, chunk, locals);
    const std::vector<uint8_t> whole = w.Data();
    for (size_t keep : {size_t{0}, size_t{10}, whole.size() / 2, whole.size() - 1}) {
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
      worldtest::Body body(cut, locals);
      vrk::Region region(Symbol("broken"));
      testing::internal::CaptureStderr();
      EXPECT_FALSE(region.ReadChunk(body.input)) << keep;
      EXPECT_NE(testing::internal::GetCapturedStderr().find("region broken"), std::string::npos) << keep;
    }

    // Without a cinematic reader a cinematics sub-chunk is reported and skipped.
    tools::ResourceWriter p;
    p.BeginChunk("region");
    std::vector<uint8_t> list;
    tools::AppendSymbolList(list, {});
    p.WriteBytes(list.data(), list.size());
    p.BeginChunk("header");
    p.WriteU8(0);
    p.WriteU16(0);
    p.WriteU16(0);
    p.WriteU8(0);
    p.BeginChunk("cinematc");
    p.WriteU16(1);
    p.EndChunk();
    p.BeginChunk("entities");
    tools::AppendRegionEntities(p, {Entity("east", "sentry", 1)}, locals);
    p.EndChunk();
    p.EndChunk();
    p.EndChunk();
    worldtest::Body body(p.Data(), locals);
    vrk::Region region(Symbol("scripted"));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(region.ReadChunk(body.input));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no cinematic reader"), std::string::npos);
    EXPECT_EQ(region.GetEntityCount(), 1) << "the sub-chunks after it are read";
  });
}

}  // namespace
