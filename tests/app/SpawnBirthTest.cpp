// The spawn helpers on the world's creature factories: a class is found by
// its factory (an unloaded one as the loading-error class), and the
// creature made is born from the factory next to its parent.
#include "SolidWorld.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AttachmentSpawn.h"
#include "collision/Collideable.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionSystem.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "support/EeRunner.h"
#include "SolidWorld.h"
#include "tools/ClassTemplateWriter.h"
#include "tools/CollisionModelWriter.h"
#include "tools/CreatureFactoryWriter.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureFactoryType.h"
#include "world/creatures/CreatureLists.h"
#include "world/models/Model.h"
#include "world/models/ModelManager.h"
#include "world/regions/Region.h"

namespace {

using console::test::RunOnEe;
using vrk::Creature;
using vrk::Symbol;

// Answers the spawn helper's launch-scale query.
class Launchable : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() == kMsgSpawnQuery) m.Payload<SpawnQuery>()->scale = 1.0f;
    return m.GetId() == kMsgSpawnQuery || m.GetId() == kMsgSpawnStart || m.GetId() == kMsgSpawnLaunch;
  }
};
vrk::Behavior* MakeLaunchable(Creature*) { return new Launchable(); }

// Reads one record of a resource type from a body written with its locals.
vrk::RefObject* ReadRecord(ResourceType* type, const std::string& name, const std::vector<uint8_t>& bytes,
                           const std::vector<std::string>& locals) {
  vrk::SymbolTable table;
  for (const auto& local : locals) table.Add(Symbol(local.c_str()));
  vrk::MemoryInputStream input(bytes.data(), static_cast<uint32_t>(bytes.size()));
  input.SetSymbolTable(&table);
  vrk::RefObject* r = type->Read(input, Symbol(name.c_str()));
  input.SetSymbolTable(nullptr);
  return r;
}

TEST(SpawnBirth, TheSpawnHelpersBirthThroughTheWorldsFactories) {
  RunOnEe([] {
    const bool ownManager = GetStreamManager() == nullptr;
    if (ownManager) CreateStreamManager();
    vrk::BehaviorRegistry::Create();
    vrk::BehaviorRegistry::RegisterFactory(vrk::BehaviorRegistry::Get(), Symbol("launchable"), &MakeLaunchable);
    vrk::CreateEtpDataType();
    vrk::CreateTuneDataType();
    vrk::CreateDefIntroType();
    vrk::CreatureFactoryType::Create();
    vrk::ModelManager::Create();
    vrk::CollisionSystem::Create();
    vrk::ClearCreatureLists();
    SetCreatureFactoryAccess(GetWorldCreatureFactories());
    {
      std::vector<vrk::RefPtr<vrk::RefObject>> held;
      // The crate's model: a box 4 wide and 6 high standing on its origin.
      auto* body = new (vrk::kMemModel) vrk::Model(Symbol("crate_body"));
      {
        const int16_t lo[3] = {-2, -2, 0}, hi[3] = {2, 2, 6};
        tools::ResourceWriter out;
        // One embedding sphere (flag 1) in the middle of the box.
        tools::CollisionModelRecord record = tools::CollisionModelRecord::Box(lo, hi);
        tools::CollisionSphereRecord sphere;
        sphere.z = 3.0f;
        sphere.radius = 2.0f;
        sphere.flags = 0x1;
        record.spheres.push_back(sphere);
        tools::WriteCollisionModelRecords(out, {record});
        vrk::MemoryInputStream in(out.Data().data(), static_cast<uint32_t>(out.Size()));
        body->SetCollisionModel(vrk::ReadCollisionModels(in, nullptr));
      }
      ASSERT_NE(body->GetCollisionModel(), nullptr);
      vrk::ModelManager::Get()->AddModel(body);
      held.emplace_back(body);
      for (const char* name : {"crate", "loadingerror"}) {
        tools::ClassTemplate t;
        t.behaviorType = "launchable";
        if (std::string(name) == "crate") t.modelSets = {{{"crate_body", 0.0f, 0}}};
        std::vector<std::string> locals;
        tools::ResourceWriter w;
        tools::AppendClassTemplate(w, t, locals);
        held.emplace_back(ReadRecord(vrk::GetEtpDataType(), name, w.Data(), locals));
        std::vector<std::string> recordLocals;
        tools::ResourceWriter r;
        tools::AppendCreatureFactoryRecord(r, name, recordLocals);
        held.emplace_back(ReadRecord(vrk::CreatureFactoryType::Get(), name, r.Data(), recordLocals));
      }
      vrk::RefPtr<vrk::Region> yard(new vrk::Region(Symbol("yard")));
      vrk::CreatureSetup setup;
      setup.name = Symbol("truck");
      setup.position = vrk::Vector4(100, 50, 10, 1);
      setup.region = yard.Get();
      Creature* truck = new Creature(setup);

      const vrk::CollisionModel* model = nullptr;
      EXPECT_TRUE(GetWorldCreatureFactories()->find(Symbol("crate"), &model));
      EXPECT_EQ(model, body->GetCollisionModel()) << "the class's model is what the drop is tested with";
      // Solid all around the drop height: the class's model is embedded
      // wherever it is dropped, so nothing is spawned.
      {
        apptest::SolidWorld solid;
        const int16_t lo[3] = {-150, -150, -100}, hi[3] = {250, 200, 37};
        solid.AddBox(lo, hi, 0x40);
        EXPECT_EQ(SpawnCreatureNear(Symbol("crate"), truck, false), nullptr);
      }
      Creature* crate = SpawnCreatureNear(Symbol("crate"), truck, true);
      ASSERT_NE(crate, nullptr);
      EXPECT_EQ(crate->GetFactory()->GetClassName(), Symbol("crate"));
      EXPECT_STREQ(crate->GetName().GetText(), "birthed crate_001");
      EXPECT_EQ(crate->GetPosition().z, 34.0f) << "dropped 24 above the truck";
      EXPECT_TRUE(yard->HasObject(crate)) << "linked to the truck's region";

      Creature* stand_in = SpawnCreatureNear(Symbol("unloaded"), truck, true);
      ASSERT_NE(stand_in, nullptr);
      EXPECT_EQ(stand_in->GetFactory()->GetClassName(),
                Symbol("loadingerror"));
      vrk::DestroyAllCreatures();
      vrk::DeletePendingCreatures();
    }
    SetCreatureFactoryAccess(nullptr);
    vrk::ClearCreatureLists();
    vrk::CollisionSystem::Destroy();
    vrk::ModelManager::Destroy();
    vrk::CreatureFactoryType::Destroy();
    vrk::DestroyDefIntroType();
    vrk::DestroyTuneDataType();
    vrk::DestroyEtpDataType();
    vrk::BehaviorRegistry::Destroy();
    if (ownManager) DestroyStreamManager();
  });
}

}  // namespace
