// Cell model instances: what construction keeps and registers, linking
// (render data from the world's source, the render instance, wave tracks
// bound to shared or own oscillators) and unlinking, the cells that share
// an instance as they stream in and out, and the builder that makes them.
#include "world/cells/CellModelInstance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CellStreaming.h"
#include "RegionFiles.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionSystem.h"
#include "foundation/ResourceInput.h"
#include "render/models/RenderGroup.h"
#include "render/models/RenderInstance.h"
#include "render/models/RenderModel.h"
#include "support/EeRunner.h"
#include "tools/CollisionModelWriter.h"
#include "tools/RenderModelWriter.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroupBuild.h"
#include "world/cells/CellGroupFile.h"
#include "world/cells/CellGroupManager.h"
#include "world/models/MaterialAnim.h"
#include "world/models/ModelRenderSource.h"
#include "world/models/RenderAnimTrack.h"

namespace {

using console::test::RunOnEe;
using vrk::Cell;
using vrk::CellModelInstance;
using vrk::Matrix;
using vrk::Model;
using vrk::RefPtr;
using vrk::RenderAnimTrack;
using vrk::Symbol;

// A render model; animated gives it one animated material.
vrk::RenderModel* NewRenderModel(bool animated = false) {
  tools::RenderModelImage image = tools::AnimatedRigidModel({{1, 0, 1}});
  if (!animated) image.renderAnimCount = 0;
  const std::vector<uint8_t> bytes = tools::WriteRenderModel(image);
  return vrk::CreateRenderModel(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr);
}

// A renderable model (render pass 5) with a render model unless bare.
RefPtr<Model> NewModel(const char* name, bool bare = false, bool animated = false) {
  RefPtr<Model> model(new (vrk::kMemModel) Model(Symbol(name)));
  model->SetFlags(Model::kRenderable | 5u << Model::kPassShift);
  if (!bare) model->SetRenderModel(NewRenderModel(animated));
  return model;
}

// A wave track: wave index, group number, rate.
RenderAnimTrack WaveTrack(uint32_t wave, uint32_t group, float rate) {
  return RenderAnimTrack{vrk::kTrackWave << 28 | group << 16 | wave, rate};
}

Matrix At(float x, float y, float z) {
  Matrix m = Matrix::kIdentity;
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

RefPtr<CellModelInstance> Place(const char* name, Model* model, int32_t index = 0, const char* group = "dock",
                                uint8_t instanceByte = 0) {
  return RefPtr<CellModelInstance>(new (vrk::kMemTerrain) CellModelInstance(
      Symbol(name), At(1, 2, 3), Symbol(group), false, false, index, model, instanceByte));
}

// Counts the times the model's observers are told.
class Told : public vrk::ModelObserver {
 public:
  void OnRenderModelChanged(Model&) override { ++count; }
  int count = 0;
};

// The world's render-data source, recording what it is asked: indexed data
// give the model a render model; named data give an own render object.
class Source : public vrk::ModelRenderSource {
 public:
  bool AttachIndexedModel(Model& model, const Symbol& key, int32_t index) override {
    calls.push_back("indexed " + std::string(key.GetText()) + " " + std::to_string(index));
    if (model.GetRenderModel() == nullptr) model.SetRenderModel(NewRenderModel());
    return true;
  }
  vrk::RenderObject* AttachNamedModel(Model& model, const Symbol& key, const Symbol& name, int32_t a,
                                      int32_t b) override {
    calls.push_back("named " + std::string(key.GetText()) + " " + name.GetText() + " " + std::to_string(a) + " " +
                    std::to_string(b));
    if (model.GetRenderModel() == nullptr) model.SetRenderModel(NewRenderModel());
    return new (vrk::kMemRenderObject) vrk::RenderObject;
  }
  std::vector<std::string> calls;
};

// A scroll track along v, as a cell's render-simulation entry gives it.
constexpr uint32_t kSimWord = vrk::kTrackScroll << 28 | 1u << 16;

class CellInstanceTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] { vrk::ModelRenderSource::SetWorld(&source_); });
  }
  void TearDown() override {
    RunOnEe([] {
      vrk::ModelRenderSource::SetWorld(nullptr);
      if (vrk::CellGroupManager::Get() != nullptr) vrk::CellGroupManager::Destroy();
      vrk::DestroyWaveAnimationManager();
    });
  }
  Source source_;
};

TEST_F(CellInstanceTest, ConstructionKeepsIndexNameAndGivesACollisionBody) {
  RunOnEe([] {
    struct Case {
      int32_t index;
      bool ownData, extraFlag;
      bool named;
      int16_t keptIndex;
      bool ownRender;
    };
    const Case cases[] = {{4, false, false, false, 4, false},
                          {-1, false, false, true, 0, false},
                          {-1, true, false, true, 0, true},
                          {2, false, true, false, 2, true}};
    RefPtr<Model> model = NewModel("crate");
    for (const Case& c : cases) {
      CellModelInstance instance(Symbol("crate"), At(1, 2, 3), Symbol("dock"), c.ownData, c.extraFlag, c.index,
                                 model.Get(), 0xA5);
      EXPECT_EQ(instance.IsNamed(), c.named) << c.index;
      EXPECT_EQ(instance.GetIndex(), c.keptIndex) << c.index;
      EXPECT_EQ(instance.HasOwnRenderData(), c.ownRender) << c.index;
      EXPECT_EQ(instance.GetInstanceByte(), 0xA5);
      EXPECT_EQ(instance.GetCollisionBody(), nullptr) << "the model has no collision model";
      EXPECT_EQ(instance.GetRenderInstance(), nullptr) << "created unlinked";
    }

    // With a collision model the body goes into the collision world at the
    // instance's transform, and leaves it with the instance.
    vrk::CollisionSystem* system = vrk::CollisionSystem::Create();
    const int16_t lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
    tools::ResourceWriter out;
    tools::WriteCollisionModelRecords(out, {tools::CollisionModelRecord::Box(lo, hi)});
    vrk::MemoryInputStream in(out.Data().data(), static_cast<uint32_t>(out.Size()));
    model->SetCollisionModel(vrk::ReadCollisionModels(in, nullptr));
    ASSERT_NE(model->GetCollisionModel(), nullptr);
    const int32_t empty = system->GetBroadphase()->EntryCount();
    {
      RefPtr<CellModelInstance> solid = Place("crate", model.Get());
      vrk::CellModelCollideable* body = solid->GetCollisionBody();
      ASSERT_NE(body, nullptr);
      EXPECT_EQ(body->GetKind(), 2);
      const vrk::CollisionInstance* primary = body->GetFirstInstance();
      ASSERT_NE(primary, nullptr);
      EXPECT_EQ(primary->GetMatrix().m[3][0], 1.0f);
      EXPECT_EQ(primary->GetMatrix().m[3][2], 3.0f);
      EXPECT_EQ(primary->GetName(), Symbol("crate"));
      EXPECT_EQ(system->GetBroadphase()->EntryCount(), empty + 1);
    }
    EXPECT_EQ(system->GetBroadphase()->EntryCount(), empty);
    model = nullptr;
    vrk::CollisionSystem::Destroy();
  });
}

TEST_F(CellInstanceTest, LinkMakesTheRenderInstanceAndUnlinkTakesItAway) {
  RunOnEe([this] {
    RefPtr<Model> model = NewModel("crate");
    RefPtr<Told> told(new Told);
    model->AddObserver(told.Get());
    RefPtr<CellModelInstance> crate = Place("crate", model.Get(), 4);
    crate->Link();
    vrk::RenderInstance* first = crate->GetRenderInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetModel(), model->GetRenderModel());
    EXPECT_EQ(first->GetDisplacementIndex(), 40) << "the model's render pass times 8";
    EXPECT_EQ(source_.calls, (std::vector<std::string>{"indexed dock 4"}));
    crate->Link();
    EXPECT_EQ(crate->GetRenderInstance(), first) << "linked already";

    crate->Unlink(true);
    EXPECT_EQ(crate->GetRenderInstance(), nullptr);
    EXPECT_EQ(told->count, 1);
    crate->Unlink(true);
    EXPECT_EQ(told->count, 1) << "an unlinked instance has nothing to undo";
    crate->Link();
    EXPECT_NE(crate->GetRenderInstance(), nullptr) << "linked again";

    // Colours reach the render instance's materials.
    crate->SetColour(1, 0.5f, 1.0f, 0.25f, 0.75f);
    float a = 0, r = 0, g = 0, b = 0;
    crate->GetRenderInstance()->GetMaterialColour(1, a, r, g, b, 0);
    EXPECT_FLOAT_EQ(a, 0.5f);
    EXPECT_FLOAT_EQ(g, 0.25f);
    crate->Unlink(false);
    crate->SetColour(1, 0, 0, 0, 0);  // nothing to colour
    EXPECT_EQ(told->count, 1);

    // A model that does not draw links nothing; one without render data
    // anywhere stays invisible.
    RefPtr<Model> helper = NewModel("helper");
    helper->SetFlags(0);
    RefPtr<CellModelInstance> hidden = Place("helper", helper.Get());
    hidden->Link();
    EXPECT_EQ(hidden->GetRenderInstance(), nullptr);
    vrk::ModelRenderSource::SetWorld(nullptr);
    RefPtr<Model> bare = NewModel("bare", true);
    RefPtr<CellModelInstance> empty = Place("bare", bare.Get());
    empty->Link();
    EXPECT_EQ(empty->GetRenderInstance(), nullptr);
  });
}

TEST_F(CellInstanceTest, MaterialTracksRunOnlyOnALinkedInstance) {
  RunOnEe([this] {
    RefPtr<Model> model = NewModel("belt");
    model->AddRenderSim(RenderAnimTrack{vrk::kTrackScroll << 28 | 1, 1.25f});  // material 1 along u
    RefPtr<CellModelInstance> belt = Place("belt", model.Get());
    belt->RunRenderAnimTracks(1.0f);  // not linked: nothing to move, nothing breaks
    belt->Link();
    belt->RunRenderAnimTracks(1.0f);
    float u = 0, v = 0;
    belt->GetRenderInstance()->GetMaterialUVOffset(1, u, v, 0);
    EXPECT_FLOAT_EQ(u, 0.25f) << "the track's offset at the time given";
    EXPECT_EQ(v, 0.0f);
  });
}

TEST_F(CellInstanceTest, NamedInstancesKeepTheirOwnObjectAndStreamingUsesOnlyWhatTheModelHas) {
  RunOnEe([this] {
    RefPtr<Model> model = NewModel("statue", true);
    CellModelInstance plain(Symbol("statue"), At(0, 0, 0), Symbol("dock"), false, false, -1, model.Get(), 0);
    CellModelInstance own(Symbol("statue|-1"), At(0, 0, 0), Symbol("dock"), true, false, -1, model.Get(), 0);
    plain.Link();
    own.Link();
    EXPECT_EQ(source_.calls,
              (std::vector<std::string>{"named dock statue 0 0", "named dock statue|-1 0 0"}));
    ASSERT_NE(own.GetRenderInstance(), nullptr);
    EXPECT_EQ(own.GetRenderInstance()->GetModel(), model->GetRenderModel());
    EXPECT_NE(own.GetOwnRenderObject(), nullptr);
    own.Unlink(false);
    EXPECT_EQ(own.GetOwnRenderObject(), nullptr);

    // With cells streaming the source is not asked.
    source_.calls.clear();
    vrk::CellGroupManager::Create(true);
    RefPtr<Model> bare = NewModel("bare", true);
    RefPtr<CellModelInstance> dark = Place("bare", bare.Get(), 1);
    dark->Link();
    EXPECT_EQ(dark->GetRenderInstance(), nullptr);
    RefPtr<Model> ready = NewModel("ready");
    RefPtr<CellModelInstance> lit = Place("ready", ready.Get(), 2);
    lit->Link();
    EXPECT_NE(lit->GetRenderInstance(), nullptr);
    EXPECT_TRUE(source_.calls.empty());
  });
}

TEST_F(CellInstanceTest, WaveTracksShareOscillatorsByGroupNumberAndLeaveWithTheLink) {
  RunOnEe([] {
    vrk::WaveAnimationManager& waves = vrk::GetWaveAnimationManager();
    RefPtr<Model> water = NewModel("water", false, true);
    water->AddRenderSim(WaveTrack(7, 3, 0.5f));
    water->AddRenderSim(RenderAnimTrack{vrk::kTrackScroll << 28, 1.0f});  // not a wave
    RefPtr<CellModelInstance> a = Place("water", water.Get(), 0);
    RefPtr<CellModelInstance> b = Place("water", water.Get(), 0);
    a->Link();
    b->Link();
    ASSERT_TRUE(a->IsWaveRegistered());
    vrk::WaveOscillator* shared = waves.GetOscillator(a->GetRenderInstance(), 1);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared, waves.GetOscillator(b->GetRenderInstance(), 1));
    EXPECT_EQ(shared->GetRate(), 0.5f);
    EXPECT_EQ(shared->GetCycles(), vrk::WaveOscillator::kEndless);
    shared->Step(0.0f);
    EXPECT_FLOAT_EQ(shared->GetSamples()[4], 0.5f) << "the triangle wave";
    // The name joins the group's name and the number.
    waves.AddInstance(Symbol("dock$3"), nullptr);
    EXPECT_TRUE(waves.RegisterGroup(Symbol("dock$3"), 0));
    EXPECT_EQ(waves.GetGroupsInUse(), 1);

    // Group number 0 gives each instance oscillators of its own; a model
    // with two wave tracks binds twice and unbinds fully.
    RefPtr<Model> lamp = NewModel("lamp", false, true);
    lamp->AddRenderSim(WaveTrack(2, 0, 1.0f));
    lamp->AddRenderSim(WaveTrack(1, 5, 1.0f));
    RefPtr<CellModelInstance> c = Place("lamp", lamp.Get(), 1);
    RefPtr<CellModelInstance> d = Place("lamp", lamp.Get(), 1);
    c->Link();
    d->Link();
    EXPECT_EQ(waves.GetBindingsInUse(), 6);
    EXPECT_NE(waves.GetOscillator(c->GetRenderInstance(), 0), waves.GetOscillator(d->GetRenderInstance(), 0));

    a->Unlink(false);
    EXPECT_FALSE(a->IsWaveRegistered());
    EXPECT_NE(waves.GetOscillator(b->GetRenderInstance(), 0), nullptr);
    b->Unlink(false);
    c->Unlink(false);
    d->Unlink(false);
    EXPECT_EQ(waves.GetBindingsInUse(), 0);
    EXPECT_EQ(waves.GetGroupsInUse(), 0);
    // Nothing is handed to the released render instances any more.
    waves.Update(0.1f);
  });
}

TEST_F(CellInstanceTest, CellsThatShareAnInstanceLinkItOnceAndUnlinkItWithTheLast) {
  worldtest::StartFilesOnDiscFolder();
  RefPtr<Cell> lobby, hall;
  RunOnEe([&] {
    vrk::CellGroupManager::Create(true);
    lobby = worldtest::DamCell("lobby", 0);
    hall = worldtest::DamCell("hall", 1);
  });
  worldtest::PutCellBigFile(*lobby);
  worldtest::PutCellBigFile(*hall);
  RunOnEe([&] {
    vrk::WaveAnimationManager& waves = vrk::GetWaveAnimationManager();
    RefPtr<Model> water = NewModel("water", false, true);
    water->AddRenderSim(WaveTrack(4, 0, 1.0f));
    RefPtr<Told> told(new Told);
    water->AddObserver(told.Get());
    RefPtr<CellModelInstance> pool = Place("pool", water.Get(), 0, "dam", 1);
    RefPtr<CellModelInstance> fountain = Place("fountain", water.Get(), 0, "dam");
    lobby->AddInstance(pool.Get());
    lobby->AddInstance(fountain.Get());
    hall->AddInstance(pool.Get());

    lobby->OpenBigFile();
    EXPECT_EQ(pool->GetRenderInstance(), nullptr) << "linked once the file is read";
    EXPECT_EQ(lobby->GetRenderGroup(), nullptr) << "grouped once linked";
    worldtest::LoadToEnd(*lobby);
    vrk::RenderInstance* drawn = pool->GetRenderInstance();
    ASSERT_NE(drawn, nullptr);
    EXPECT_NE(fountain->GetRenderInstance(), nullptr) << "every instance of the model draws";
    ASSERT_NE(lobby->GetRenderGroup(), nullptr);
    EXPECT_TRUE(lobby->GetRenderGroup()->IsClosed());
    ASSERT_EQ(lobby->GetRenderGroup()->GetCount(), 2);
    EXPECT_EQ(lobby->GetRenderGroup()->GetInstance(0), drawn);
    EXPECT_EQ(lobby->GetRenderGroup()->GetMatrix(1)->m[3][2], 3.0f) << "at the instance's transform";
    EXPECT_EQ(water->GetUseCount(), 2);
    hall->OpenBigFile();
    worldtest::LoadToEnd(*hall);
    EXPECT_EQ(pool->GetRenderInstance(), drawn);
    EXPECT_EQ(pool->GetCellUsers(), 2);
    EXPECT_EQ(water->GetUseCount(), 2);

    ASSERT_NE(hall->GetRenderGroup(), nullptr);
    EXPECT_EQ(hall->GetRenderGroup()->GetInstance(0), drawn);
    lobby->Dump();
    EXPECT_EQ(lobby->GetRenderGroup(), nullptr) << "the group goes with the render instances";
    EXPECT_EQ(fountain->GetRenderInstance(), nullptr);
    EXPECT_EQ(pool->GetRenderInstance(), drawn) << "the hall still uses it";
    EXPECT_EQ(told->count, 0) << "the model is still in use";
    hall->Dump();
    EXPECT_EQ(pool->GetRenderInstance(), nullptr);
    EXPECT_FALSE(waves.IsBound(drawn));
    EXPECT_EQ(waves.GetBindingsInUse(), 0);
    EXPECT_EQ(water->GetUseCount(), 0);
    EXPECT_EQ(told->count, 1) << "told when its last instance goes";

    // A dump while loading has linked nothing and takes nothing.
    hall->OpenBigFile();
    hall->UpdateLoad();
    ASSERT_EQ(hall->GetLoadState(), Cell::kLoading);
    hall->Dump();
    EXPECT_EQ(pool->GetCellUsers(), 0);
    EXPECT_EQ(water->GetUseCount(), 0);

    // A resident cell that goes lets its instances go too.
    hall->OpenBigFile();
    worldtest::LoadToEnd(*hall);
    EXPECT_NE(pool->GetRenderInstance(), nullptr);
    hall = nullptr;
    EXPECT_EQ(pool->GetRenderInstance(), nullptr);
    EXPECT_EQ(water->GetUseCount(), 0);
    lobby = nullptr;
  });
  RunOnEe([] { worldtest::StopFiles(); });
}

TEST_F(CellInstanceTest, BuilderLinksAtOnceOnlyWithoutStreamingAndCellsListTheirInstances) {
  RunOnEe([this] {
    for (const bool streaming : {false, true}) {
      SCOPED_TRACE(streaming ? "streaming" : "not streaming");
      vrk::CellGroupManager::Create(streaming);
      source_.calls.clear();
      RefPtr<vrk::CellGroup> group;
      {
        vrk::CellGroupBuilder builder(Symbol("dock"));
        auto* record = new vrk::CookedModelRecord;
        record->valid = true;
        record->flagA = true;  // renderable
        builder.AddModel(record);
        vrk::TerrainRecord crane;
        crane.name = Symbol("crane");
        crane.modelIndex = 0;
        crane.position = vrk::Vector3(4, 5, 6);
        crane.instanceByte = 3;
        builder.AddTerrain(crane);
        builder.AddTerrain(crane);
        vrk::TerrainRecord ghost;
        ghost.name = Symbol("ghost");
        ghost.modelName = Symbol("nowhere");  // no such model
        builder.AddTerrain(ghost);
        ASSERT_EQ(builder.GetTerrainCount(), 3);

        vrk::CellRecord cell;
        cell.name = Symbol("quay");
        for (int32_t t : {0, 2, 1}) cell.terrains.Add(t);
        // The second instance of the record's list animates its model.
        vrk::TerrainSimEntry sim;
        sim.a = 2;
        sim.b = kSimWord;
        sim.value = 0.5f;
        cell.terrainSims.Add(sim);
        ASSERT_TRUE(builder.CheckCell(cell, 0));
        builder.AddCell(cell);
        group = builder.Finish();
      }
      ASSERT_TRUE(group);
      Cell* quay = group->FindCell(Symbol("quay"));
      ASSERT_NE(quay, nullptr);
      ASSERT_EQ(quay->GetInstances().GetCount(), 2) << "the missing model leaves no instance";
      CellModelInstance* first = quay->GetInstances()[0];
      EXPECT_STREQ(first->GetName().GetText(), "crane");
      EXPECT_STREQ(quay->GetInstances()[1]->GetName().GetText(), "crane|0");
      EXPECT_EQ(first->GetTransform().m[3][1], 5.0f);
      EXPECT_EQ(first->GetInstanceByte(), 3);
      EXPECT_EQ(first->GetGroupName(), Symbol("dock"));
      const vrk::Array<RenderAnimTrack>& tracks = first->GetModel()->GetRenderAnimTracks();
      ASSERT_EQ(tracks.GetCount(), 1);
      EXPECT_EQ(tracks[0].word, kSimWord);
      if (streaming) {
        EXPECT_TRUE(source_.calls.empty());
        EXPECT_EQ(first->GetRenderInstance(), nullptr) << "cells link their instances when they load";
        EXPECT_EQ(first->GetCellUsers(), 0);
        EXPECT_EQ(quay->GetRenderGroup(), nullptr);
      } else {
        EXPECT_EQ(source_.calls, (std::vector<std::string>{"indexed dock 0", "indexed dock 0"}));
        EXPECT_NE(first->GetRenderInstance(), nullptr) << "linked as it was read";
        EXPECT_EQ(first->GetModel()->GetUseCount(), 2);
        ASSERT_NE(quay->GetRenderGroup(), nullptr) << "the cell draws its instances through its group";
        EXPECT_EQ(quay->GetRenderGroup()->GetCount(), 2);
      }
      RefPtr<CellModelInstance> kept(first);
      group = nullptr;
      vrk::CellManager::RemoveAllLoadedCells();
      vrk::CellGroupManager::Destroy();
      kept = nullptr;
    }
  });
}

}  // namespace
