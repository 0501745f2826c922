// Regions as data: the names of region bigfiles and companions, the
// loose-file filter, the registry of regions brought online and their
// dumps, the stepped read of "region" chunks with game-side sub-chunk
// handlers, and the entity database with the creatures made from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ClassFixtures.h"
#include "CreatureWorld.h"
#include "foundation/CommandLine.h"
#include "platform/FileSystem.h"
#include "platform/ResourcePaths.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "support/MemoryDevice.h"
#include "tools/RegionWriter.h"
#include "script/ScriptPackage.h"
#include "world/creatures/Behavior.h"
#include "world/cells/CellGroup.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureFactoryType.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureProcess.h"
#include "world/regions/NamedBigFile.h"
#include "world/regions/Region.h"
#include "world/regions/RegionRegistry.h"
#include "world/regions/RegionType.h"
#include "world/environment/Scene.h"

namespace {

using console::test::RunOnEe;
using vrk::Creature;
using vrk::Region;
using vrk::String;
using vrk::Symbol;

std::string Text(const String& s) { return s.CStr(); }

// ---- names ----

TEST(RegionNames, SuffixesAreStrippedAfterLowerCasing) {
  RunOnEe([] {
    const struct {
      const char* name;
      const char* stripped;
    } cases[] = {{"Town_ART", "town"}, {"town_cin", "town"}, {"Town_Snd", "town"}, {"_art", "_art"},
                 {"x_art", "x"},       {"town_map", "town_map"}, {"TOWN", "town"}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(Text(vrk::StripRegionSuffix(String(c.name))), c.stripped) << c.name;
  });
}

TEST(RegionNames, CompanionsLiveBesideTheRegionOrUnderItsFolder) {
  RunOnEe([] {
    const struct {
      const char* name;
      std::vector<std::pair<std::string, int>> names;
    } cases[] = {
        {"town", {{"town", 0}, {"town/town_art", 1}, {"town/town_cin", 3}, {"town/town_snd", 2}}},
        {"maps/town", {{"maps/town", 0}, {"maps/town_art", 1}, {"maps/town_cin", 3}, {"maps/town_snd", 2}}},
    };
    vrk::Array<vrk::RegionSuffixName> out(vrk::kMemRegion);
    out.Add(vrk::RegionSuffixName{String("left over"), 9});
    for (const auto& c : cases) {
      vrk::GetRegionSuffixName(String(c.name), out);
      std::vector<std::pair<std::string, int>> got;
      for (const vrk::RegionSuffixName& n : out) got.emplace_back(Text(n.name), n.kind);
      EXPECT_EQ(got, c.names) << c.name;
    }
  });
}

TEST(RegionNames, BigFilePathsFollowTheCompressionOptions) {
  RunOnEe([] {
    CreateResourcePaths("/proj/vx2");
    vrk::CommandLine* options = vrk::CommandLine::Create();
    const struct {
      const char* option;
      int value;
      const char* extension;
    } cases[] = {{"c", 0, ".bg2"}, {"c", 1, ".cg2"}, {"usecompressedbigfiles", 1, ".cg2"}};
    for (const auto& c : cases) {
      options->SetInt(Symbol("c"), 0);
      options->SetInt(Symbol("usecompressedbigfiles"), 0);
      options->SetInt(Symbol(c.option), c.value);
      const std::string path = Text(vrk::GetRegionBigFilePath(Symbol("sample")));
      EXPECT_NE(path.find("levels/sample" + std::string(c.extension)), std::string::npos) << path;
      EXPECT_EQ(path.find(".rgn"), std::string::npos) << path;
      EXPECT_EQ(Text(vrk::GetBigFileExtension()), c.extension);
    }
    // Only the current bigfile extension passes the filter.
    options->SetInt(Symbol("usecompressedbigfiles"), 0);
    const struct {
      const char* name;
      bool passes;
    } files[] = {{"levels/sample.bg2", true}, {"levels/sample.cg2", false}, {"movies/intro.pss", true},
                 {"game.ini", true},          {"gamelog.txt", true},        {"notes.txt", false},
                 {"movies/intro.PSS", false}, {"pss", false},               {"model.geo", false}};
    for (const auto& f : files) {
      EXPECT_EQ(vrk::IsLooseFileKind(f.name), f.passes) << f.name;
      EXPECT_EQ(vrk::RegionFileFilter(f.name), f.passes ? 1 : 0) << f.name;
    }
    EXPECT_FALSE(vrk::StringEndsWith("long suffix", "fix"));
    vrk::CommandLine::Destroy();
    DestroyResourcePaths();
  });
}

// ---- regions with creatures ----

class Idle : public vrk::Behavior {};
vrk::Behavior* MakeIdle(Creature*) { return new Idle(); }

// Records what the game-side handler of "gamenet" sub-chunks was given.
class GameNetHandler : public vrk::RegionChunkHandler {
 public:
  GameNetHandler() : RegionChunkHandler("gamenet") {}
  void ReadChunk(vrk::ResourceInput& input, Region& region) override {
    read.push_back({&region, static_cast<uint32_t>(input.ReadI32())});
  }
  void OnRegionRemoved(Region& region) override { removed.push_back(&region); }
  std::vector<std::pair<Region*, uint32_t>> read;
  std::vector<Region*> removed;
};

// Cell groups by name, as their resource type would hold them.
class TestCellGroups : public ::ResourceType {
 public:
  TestCellGroups() : ResourceType("rdcells") {}
  vrk::RefObject* Find(const Symbol& name) override {
    for (const vrk::RefPtr<vrk::CellGroup>& group : groups) {
      if (group->GetName() == name) return group.Get();
    }
    return nullptr;
  }
  std::vector<vrk::RefPtr<vrk::CellGroup>> groups;
};

class RegionDataTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] {
      CreateStreamManager();
      worldtest::CreateClassTypes();
      vrk::BehaviorRegistry::RegisterFactory(vrk::BehaviorRegistry::Get(), Symbol("donothing"), &MakeIdle);
      vrk::RegionType::Create();
      vrk::CreateScene();
      vrk::InitRegionStatics();
      worldtest::EnterCreatureWorld(&frame_);
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      vrk::DumpAllRegions();
      worldtest::LeaveCreatureWorld();
      vrk::ShutdownRegions();
      vrk::DestroyScene();
      vrk::RegionType::Destroy();
      loader_.held.clear();
      worldtest::DestroyClassTypes();
      DestroyStreamManager();
    });
  }

  vrk::CreatureFactory* IdleClass(const std::string& name) {
    tools::ClassTemplate t;
    t.behaviorType = "donothing";
    loader_.Tune(vrk::GetTuneDataType(), name, {1, 2, 3, 4});
    return loader_.Class(name, t);
  }

  static tools::RegionEntity Entity(const char* name, const char* cls, float x, bool conditional = false) {
    tools::RegionEntity e;
    e.name = name;
    e.className = cls;
    e.position[0] = x;
    e.position[1] = 2.0f;
    e.rotation[2] = 0.5f;
    e.conditional = conditional;
    e.properties.data = {7, 7, 7, 7};
    return e;
  }

  // Reads a whole "region" chunk through the type's request and takes the
  // region out of the type again; null when nothing was filed.
  static vrk::RefPtr<Region> ReadRegion(const char* name, const tools::RegionChunk& chunk) {
    std::vector<std::string> locals;
    tools::ResourceWriter w;
    tools::AppendRegionChunk(w, chunk, locals);
    worldtest::Body body(w.Data(), locals);
    vrk::RegionType::Get()->Read(body.input, Symbol(name));
    return vrk::RegionType::Get()->TakeRegion(String(name));
  }

  // A region read from entities and registered under its (normalised) name.
  static Region* Online(const char* name, const std::vector<tools::RegionEntity>& entities) {
    tools::RegionChunk chunk;
    chunk.entities = entities;
    vrk::RefPtr<Region> region = ReadRegion(name, chunk);
    EXPECT_TRUE(region) << name;
    if (!region) return nullptr;
    EXPECT_TRUE(vrk::RegisterRegion(vrk::NormaliseRegionName(Symbol(name)), region.Get()));
    return region.Get();
  }

  static std::vector<std::string> LiveNames() {
    std::vector<std::string> names;
    for (Creature* c : vrk::SnapshotAllCreatures()) names.push_back(c->GetName().GetText());
    return names;
  }

  worldtest::ClassLoader loader_;
  static inline uint32_t frame_ = 3;
};

TEST_F(RegionDataTest, TheRegistryFindsExactNamesAndDumpsNormalisedOnes) {
  RunOnEe([] {
    Region* town = Online("Maps\\Town", {});
    ASSERT_NE(town, nullptr);
    EXPECT_EQ(vrk::FindRegion(Symbol("maps/town")), town);
    EXPECT_EQ(vrk::FindRegion(Symbol("Maps\\Town")), nullptr) << "looked up unchanged";
    vrk::RefPtr<Region> other(new Region(Symbol("maps/town")));
    EXPECT_FALSE(vrk::RegisterRegion(Symbol("maps/town"), other.Get())) << "the first stays";
    EXPECT_EQ(vrk::FindRegion(Symbol("maps/town")), town);

    vrk::DumpRegion(Symbol("nowhere"));
    EXPECT_EQ(vrk::GetRegisteredRegionCount(), 1);
    vrk::DumpRegion(Symbol("MAPS\\TOWN"));
    EXPECT_EQ(vrk::GetRegisteredRegionCount(), 0);
    EXPECT_EQ(vrk::FindRegion(Symbol("maps/town")), nullptr);
  });
}

TEST_F(RegionDataTest, SceneDumpsAndCompanionsStayWithinTheCurrentScene) {
  RunOnEe([] {
    Region* town = Online("town", {});
    Region* art = Online("town/town_art", {});
    Region* snd = Online("town/town_snd", {});
    Region* elsewhere = Online("town/town_cin", {});
    Region* unrelated = Online("harbour", {});
    ASSERT_TRUE(town && art && snd && elsewhere && unrelated);
    elsewhere->SetScene(nullptr);  // loaded with no scene: not the current one

    const struct {
      Region* region;
      std::vector<Region*> expected;
    } cases[] = {{town, {town, art, snd}}, {art, {art, snd}}, {unrelated, {unrelated}}};
    for (const auto& c : cases) {
      vrk::Array<Region*> found(vrk::kMemRegion);
      vrk::GetRegionWithCompanions(c.region, found);
      EXPECT_EQ(std::vector<Region*>(found.begin(), found.end()), c.expected)
          << c.region->GetName().GetText() << ": the region first, then companions of this scene";
    }

    vrk::DumpSceneRegions();
    EXPECT_EQ(vrk::GetRegisteredRegionCount(), 1);
    EXPECT_EQ(vrk::FindRegion(Symbol("town/town_cin")), elsewhere) << "another scene's region stays";
  });
}

TEST_F(RegionDataTest, DumpTakesTheRegionsCreaturesAndTellsTheHandlers) {
  RunOnEe([this] {
    IdleClass("crate");
    IdleClass("loadingerror");
    GameNetHandler handler;
    vrk::RegionType::Get()->AddChunkHandler(&handler);
    Region* yard = Online("yard", {Entity("crate1", "crate", 1), Entity("odd1", "mystery", 2)});
    Region* dock = Online("dock", {Entity("crate2", "crate", 3)});
    ASSERT_TRUE(yard && dock);
    EXPECT_EQ(yard->BirthEntities(), 2);
    EXPECT_EQ(dock->BirthEntities(), 1);
    Creature* odd = vrk::FindCreatureByName(Symbol("odd1"), yard);
    ASSERT_NE(odd, nullptr) << "an unknown class becomes a loading-error creature";
    EXPECT_FALSE(odd->GetFactory()->IsNotLoadingError());
    EXPECT_EQ(odd->GetPosition().x, 2.0f);
    Creature* spawned = vrk::CreateCreatureUnitScale("crate", nullptr, nullptr);
    ASSERT_NE(spawned, nullptr);
    yard->AdoptCreature(spawned);

    vrk::DumpRegion(Symbol("yard"));
    EXPECT_EQ(LiveNames(), (std::vector<std::string>{"crate2"})) << "the other region's creature stays";
    EXPECT_EQ(handler.removed, (std::vector<Region*>{yard}));
    EXPECT_EQ(vrk::GetUnbirthedCreatures().size(), 0u);
    vrk::RegionType::Get()->RemoveChunkHandler(&handler);
    EXPECT_EQ(vrk::RegionType::Get()->FindChunkHandler(vrk::ChunkTag("gamenet")), nullptr);
  });
}

TEST_F(RegionDataTest, ChunksGoToTheirHandlersAndBadOnesFileNothing) {
  RunOnEe([] {
    GameNetHandler handler;
    vrk::RegionType::Get()->AddChunkHandler(&handler);
    GameNetHandler second;
    vrk::RegionType::Get()->AddChunkHandler(&second);
    EXPECT_EQ(vrk::RegionType::Get()->FindChunkHandler(vrk::ChunkTag("gamenet")), &handler) << "the first stays";

    std::vector<std::string> locals;
    tools::ResourceWriter w;
    tools::RegionChunk chunk;
    chunk.entities = {Entity("a", "crate", 1)};
    chunk.extra = {{"gamenet", {0x78, 0x56, 0x34, 0x12}}, {"unknown", {1, 2, 3}}};
    tools::AppendRegionChunk(w, chunk, locals);
    {
      worldtest::Body body(w.Data(), locals);
      vrk::RegionType::Get()->Read(body.input, Symbol("net"));
    }
    vrk::RefPtr<Region> region = vrk::RegionType::Get()->TakeRegion(String("net"));
    ASSERT_TRUE(region);
    ASSERT_EQ(handler.read.size(), 1u);
    EXPECT_EQ(handler.read[0].first, region.Get());
    EXPECT_EQ(handler.read[0].second, 0x12345678u);
    EXPECT_TRUE(second.read.empty());
    EXPECT_EQ(region->GetEntityCount(), 1) << "read on after the handled and the skipped chunks";

    // A cut chunk is reported once and files nothing.
    const std::vector<uint8_t> whole = w.Data();
    for (size_t keep : {size_t{8}, whole.size() / 2, whole.size() - 2}) {
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
      worldtest::Body body(cut, locals);
      testing::internal::CaptureStderr();
      vrk::RegionType::Get()->Read(body.input, Symbol("cut"));
      const std::string errors = testing::internal::GetCapturedStderr();
      EXPECT_NE(errors.find("region cut: chunk cut short or bad"), std::string::npos) << keep << errors;
      EXPECT_EQ(errors.find("region cut:"), errors.rfind("region cut:")) << "one report of the region: " << errors;
      EXPECT_EQ(vrk::RegionType::Get()->GetFiledCount(), 0) << keep;
    }
    vrk::RegionType::Get()->RemoveChunkHandler(&handler);
  });
}

TEST_F(RegionDataTest, ScriptPackagesAreNamedLikeTheRegionAndCarryTheirGlobals) {
  RunOnEe([] {
    tools::RegionPackage package;
    package.package.classes = {"rd_lever"};
    package.value = -5;
    package.shortValue = 12;
    package.counts[0] = 1;
    package.counts[2] = 2;
    package.words = {7, 8, 9};
    tools::RegionChunk chunk;
    chunk.packages = {package};
    chunk.entities = {Entity("a", "crate", 1)};
    vrk::RefPtr<Region> region = ReadRegion("12 Old-Mill\t", chunk);
    ASSERT_TRUE(region);
    EXPECT_STREQ(region->GetScriptName().GetText(), "Old_Mill") << "leading non-letters and the trailing tab dropped";
    ASSERT_EQ(region->GetScriptEntries().GetCount(), 1);
    const Region::ScriptEntry& entry = region->GetScriptEntries()[0];
    ASSERT_TRUE(entry.package);
    EXPECT_EQ(entry.package->GetName(), region->GetScriptName());
    ASSERT_TRUE(entry.globals);
    EXPECT_EQ(entry.globals->value, -5);
    EXPECT_EQ(entry.globals->shortValue, 12);
    EXPECT_EQ(std::vector<uint32_t>(entry.globals->words.begin(), entry.globals->words.end()),
              (std::vector<uint32_t>{7, 8, 9}));
    EXPECT_EQ(region->GetEntityCount(), 1);

    // While that package lives, a region of the same script name takes it
    // as it is and reads on.
    vrk::RefPtr<Region> again = ReadRegion("12 Old-Mill\t", chunk);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->GetScriptEntries().GetCount(), 1);
    EXPECT_EQ(again->GetScriptEntries()[0].package, entry.package);
    EXPECT_FALSE(again->GetScriptEntries()[0].globals);
    EXPECT_EQ(again->GetEntityCount(), 1);
    again = nullptr;
    region = nullptr;

    // Globals that claim more words than the chunk holds refuse the region.
    package.counts[3] = 40;
    chunk.packages = {package};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ReadRegion("mill", chunk));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("region mill: chunk cut short or bad"), std::string::npos);
  });
}

TEST_F(RegionDataTest, EntityQueriesAnswerByLowerCasedNames) {
  RunOnEe([] {
    const Symbol zeta("rd_zeta_class");
    const Symbol alpha("rd_alpha_class");
    // The class of lower symbol index wins, whatever the text says.
    const bool zetaFirst = zeta.GetIndex() < alpha.GetIndex();
    tools::RegionEntity zetaGate = Entity("Gate", "RD_ZETA_CLASS", 4);
    zetaGate.markerPlaced = zetaFirst;
    zetaGate.tag = 7;
    zetaGate.value = 99;
    tools::RegionEntity alphaGate = Entity("gate", "rd_alpha_class", 1);
    alphaGate.markerPlaced = !zetaFirst;
    alphaGate.tag = 7;
    alphaGate.value = 55;
    tools::RegionChunk chunk;
    chunk.entities = {alphaGate, zetaGate, Entity("later", "rd_alpha_class", 2, true)};
    vrk::RefPtr<Region> region = ReadRegion("q", chunk);
    ASSERT_TRUE(region);
    EXPECT_EQ(region->GetEntityCount(), 3) << "alike names in two classes are both filed";
    EXPECT_EQ(region->FindEntityClass(Symbol("gate")), zetaFirst ? zeta : alpha);
    EXPECT_TRUE(region->HasEntity(Symbol("later")));
    EXPECT_TRUE(region->IsMarkerPlaced(Symbol("gate"))) << "the flag of the first class's record";
    EXPECT_EQ(region->GetEntityTaggedValue(Symbol("gate"), 7), zetaFirst ? 99 : 55);
    EXPECT_EQ(region->GetEntityTaggedValue(Symbol("gate"), 8), 0) << "another tag";
    EXPECT_EQ(region->GetEntityPosition(Symbol("gate"), alpha).x, 1.0f);
    EXPECT_EQ(region->GetEntityPosition(Symbol("gate"), zeta).x, 4.0f);
    EXPECT_EQ(region->GetEntityRotation(Symbol("gate"), zeta).z, 0.5f);
    const vrk::Vector3 none = region->GetEntityPosition(Symbol("missing"), alpha);
    EXPECT_TRUE(none.x == 0.0f && none.y == 0.0f && none.z == 0.0f);

    Region::EntityNameSet all{vrk::StlAllocator<Symbol>(vrk::kMemStlMap)};
    region->GetEntityNameSet(all);
    Region::EntityNameSet spawnable{vrk::StlAllocator<Symbol>(vrk::kMemStlMap)};
    region->GetSpawnableEntityNames(spawnable);
    EXPECT_EQ(all.size(), 2u);
    EXPECT_EQ(spawnable.size(), 1u);
    EXPECT_EQ(spawnable.count(Symbol("later")), 0u) << "conditional entities are not spawnable";

    vrk::Array<Symbol> classes(vrk::kMemRegion);
    region->CollectClassNames(classes);
    ASSERT_EQ(classes.GetCount(), 2);
    EXPECT_EQ(classes[0], zetaFirst ? zeta : alpha) << "in class-symbol order";
  });
}

TEST_F(RegionDataTest, ConditionalEntitiesWaitUntilAskedForOnce) {
  RunOnEe([this] {
    IdleClass("crate");
    Region* yard = Online("yard", {Entity("box", "crate", 1), Entity("spare", "crate", 5, true)});
    ASSERT_NE(yard, nullptr);
    EXPECT_EQ(yard->BirthEntities(), 1);
    EXPECT_EQ(LiveNames(), (std::vector<std::string>{"box"})) << "a fresh load leaves conditional entities";

    EXPECT_EQ(yard->BirthConditionalEntity(Symbol("box")), nullptr) << "not conditional";
    EXPECT_EQ(yard->BirthConditionalEntity(Symbol("nobody")), nullptr);
    Creature* spare = yard->BirthConditionalEntity(Symbol("spare"));
    ASSERT_NE(spare, nullptr);
    EXPECT_EQ(spare->GetRegion(), yard);
    EXPECT_EQ(spare->GetPosition().x, 5.0f);
    EXPECT_EQ(yard->BirthConditionalEntity(Symbol("spare")), nullptr) << "not while it lives";

    yard->RequestConditionalEntity(Symbol("spare"));
    EXPECT_NE(spare->GetStateWord() & Creature::kRespawn, 0u) << "born again once unbirthed";
    vrk::UnbirthCreature(spare);
    Creature* reborn = vrk::FindCreatureByName(Symbol("spare"), yard);
    ASSERT_NE(reborn, nullptr);
    EXPECT_NE(reborn, spare);
    EXPECT_EQ(reborn->GetPosition().x, 5.0f);
    vrk::DestroyAllCreatures();
    EXPECT_TRUE(LiveNames().empty());
    yard->RequestConditionalEntity(Symbol("spare"));
    EXPECT_EQ(LiveNames(), (std::vector<std::string>{"spare"})) << "none lives: born at once";
    EXPECT_EQ(yard->BirthCreature(Symbol("box")), nullptr) << "a region's births fall back to conditional entities only";
    EXPECT_EQ(yard->BirthCreature(Symbol("spare")), nullptr) << "it lives";

    // Born again for its entity: the class factory kept once.
    Creature* again = yard->BirthEntity(Symbol("box"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(LiveNames(), (std::vector<std::string>{"spare", "box"}));
    EXPECT_EQ(yard->BirthEntity(Symbol("nobody")), nullptr);
    EXPECT_EQ(yard->GetFactoryCount(), 1);

    // The dump clears the respawn mark: nothing is born in their place.
    vrk::DumpRegion(Symbol("yard"));
    EXPECT_TRUE(LiveNames().empty());
  });
}

TEST_F(RegionDataTest, SceneResetMakesTheSpawnableEntitiesAgain) {
  RunOnEe([this] {
    IdleClass("crate");
    Region* yard = Online("yard", {Entity("b2", "crate", 1), Entity("b1", "crate", 2), Entity("spare", "crate", 5, true)});
    Region* away = Online("away", {Entity("far", "crate", 9)});
    ASSERT_TRUE(yard && away);
    away->SetScene(nullptr);
    EXPECT_EQ(yard->BirthEntities(), 2);
    Creature* first = vrk::FindCreatureByName(Symbol("b1"), yard);
    yard->AddToNamedGroup(Symbol("squad"), first);
    yard->AddToNamedGroup(Symbol("squad"), first);
    yard->AddToNamedGroup(Symbol("squad"), nullptr);
    EXPECT_EQ(yard->GetNamedGroup(Symbol("squad")).GetCount(), 1) << "each creature once";

    vrk::RegionEntityNames names(vrk::kMemStlMap);
    vrk::GetSceneRegionEntityNames(names);
    ASSERT_EQ(names.size(), 1u) << "only regions of the current scene";
    EXPECT_EQ(names.begin()->first, yard);
    EXPECT_EQ(names.begin()->second.size(), 3u);

    vrk::DestroyAllCreatures();
    vrk::ClearAllRegionNamedGroups();
    EXPECT_EQ(yard->GetNamedGroup(Symbol("squad")).GetCount(), 0);
    vrk::RespawnSceneRegionCreatures();
    EXPECT_EQ(LiveNames(), (std::vector<std::string>{"b1", "b2"})) << "by name; conditional and other scenes' wait";
    for (Creature* c : vrk::SnapshotAllCreatures()) EXPECT_TRUE(c->IsInitialised());

    // The round reset does it all in one go: the creatures go (those the
    // region owns too), the groups are emptied and the spawnable entities
    // come back. A creature of no region (a camera) stays.
    Creature* b1 = vrk::FindCreatureByName(Symbol("b1"), yard);
    ASSERT_NE(b1, nullptr);
    const vrk::WeakRef old = b1->GetWeakRef();
    yard->AddToNamedGroup(Symbol("squad"), b1);
    vrk::CreatureSetup loose;
    loose.name = Symbol("loose");
    loose.region = yard;
    yard->AdoptCreature(new Creature(loose));
    vrk::CreatureSetup free;
    free.name = Symbol("camera");
    const vrk::WeakRef camera = (new Creature(free))->GetWeakRef();
    vrk::ResetScene(2);
    EXPECT_EQ(old.Get<Creature>(), nullptr) << "the old creature is gone";
    EXPECT_NE(camera.Get<Creature>(), nullptr) << "the reset takes only the scene's creatures";
    delete camera.Get<Creature>();
    EXPECT_EQ(LiveNames(), (std::vector<std::string>{"b1", "b2"}));
    EXPECT_EQ(yard->GetNamedGroup(Symbol("squad")).GetCount(), 0);
    for (Creature* c : vrk::SnapshotAllCreatures()) EXPECT_TRUE(c->IsInitialised());
  });
}

TEST_F(RegionDataTest, NamedBigFilesBringTheirRegionsAndCloseOffOtherLooseFiles) {
  RunOnEe([] {
    auto* device = new console::test::MemoryDevice;
    FileSystemBase files;
    auto* volume = new FileVolume("Memory", 0, device);
    files.SetCurrentVolume(volume);
    CreateResourcePaths(nullptr);
    const std::string root = GetResourcePaths()->GetFullRoot().CStr();
    tools::RegionChunk chunk;
    chunk.entities = {Entity("box", "crate", 1)};
    std::vector<uint8_t> bigfile;
    ASSERT_TRUE(tools::WriteRegionBigFile({tools::RegionResource("town", chunk)}, bigfile));
    device->files[root + "MPTown.bg2"] = bigfile;
    device->files["intro.pss"] = {1};
    device->files["notes.txt"] = {1};
    EXPECT_EQ(tools::RegionBigFileName("levels/town.rgn", false), "levels/town.bg2");
    EXPECT_EQ(tools::RegionBigFileName("levels/town.rgn", true), "levels/town.cg2");

    vrk::UnloadNamedBigFile();
    EXPECT_FALSE(vrk::IsNamedBigFileLoaded()) << "an unload without a load only clears the flag";
    EXPECT_TRUE(volume->FileExists("notes.txt"));

    vrk::LoadNamedBigFile(String("MPTown"));
    EXPECT_TRUE(vrk::IsNamedBigFileLoaded());
    EXPECT_EQ(vrk::RegionType::Get()->GetFiledCount(), 1);
    EXPECT_TRUE(vrk::RegionType::Get()->TakeRegion(String("town")));
    EXPECT_TRUE(volume->FileExists("intro.pss"));
    EXPECT_FALSE(volume->FileExists("notes.txt")) << "other loose files are refused from now on";
    vrk::UnloadNamedBigFile();
    EXPECT_FALSE(vrk::IsNamedBigFileLoaded());

    testing::internal::CaptureStderr();
    vrk::LoadNamedBigFile(String("Gone"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Cannot Load " + root + "Gone.bg2"), std::string::npos);
    EXPECT_TRUE(vrk::IsNamedBigFileLoaded()) << "set even when the load failed";

    vrk::ReleaseNamedBigFileSlot();
    EXPECT_FALSE(vrk::IsNamedBigFileLoaded());
    EXPECT_TRUE(volume->FileExists("notes.txt")) << "the filter goes at shutdown";
    DestroyResourcePaths();
    files.Shutdown();
  });
}

TEST_F(RegionDataTest, CellGroupsResolveAllOrNone) {
  RunOnEe([] {
    TestCellGroups type;
    type.groups.emplace_back(new vrk::CellGroup(Symbol("hall")));
    tools::RegionChunk chunk;
    chunk.cellGroups = {"hall", "yard"};
    vrk::RefPtr<Region> missing = ReadRegion("m", chunk);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->ResolveCellGroups(&type));
    EXPECT_EQ(missing->GetCellGroups().GetCount(), 0) << "one missing group empties the whole list";

    type.groups.emplace_back(new vrk::CellGroup(Symbol("yard")));
    vrk::RefPtr<Region> whole = ReadRegion("w", chunk);
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->ResolveCellGroups(&type));
    ASSERT_EQ(whole->GetCellGroups().GetCount(), 2);
    EXPECT_EQ(whole->GetCellGroups()[0].group.Get(), type.groups[0].Get());
    EXPECT_EQ(whole->GetCellGroups()[1].group.Get(), type.groups[1].Get()) << "in chunk order";

    // A name whose index lies outside the region's symbols is the empty
    // name: the region is read, and no group of that name is found.
    std::vector<std::string> locals;
    tools::ResourceWriter w;
    tools::AppendRegionChunk(w, chunk, locals);
    std::vector<uint8_t> bytes = w.Data();
    const std::string tag = "cellgrup";
    const auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
    ASSERT_NE(at, bytes.end());
    const size_t second = static_cast<size_t>(at - bytes.begin()) + 16 + 2 + 2;  // header, count, first name
    bytes[second] = 0xFF;
    bytes[second + 1] = 0x7F;
    {
      worldtest::Body body(bytes, locals);
      testing::internal::CaptureStderr();
      vrk::RegionType::Get()->Read(body.input, Symbol("odd"));
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    vrk::RefPtr<Region> odd = vrk::RegionType::Get()->TakeRegion(String("odd"));
    ASSERT_TRUE(odd);
    ASSERT_EQ(odd->GetCellGroups().GetCount(), 2);
    EXPECT_TRUE(odd->GetCellGroups()[1].name.IsEmpty());
    EXPECT_FALSE(odd->ResolveCellGroups(&type));
    EXPECT_EQ(odd->GetCellGroups().GetCount(), 0);
  });
}

TEST_F(RegionDataTest, CreatureGroupsOrderByPriorityThenClassName) {
  RunOnEe([this] {
    tools::ClassTemplate high;
    high.behaviorType = "donothing";
    high.groupPriority = 3.0f;
    loader_.Tune(vrk::GetTuneDataType(), "rd_zz", {1});
    loader_.Class("rd_zz", high);
    IdleClass("rd_bb");
    IdleClass("rd_aa");
    tools::RegionChunk chunk;
    chunk.entities = {Entity("a", "rd_bb", 1), Entity("b", "rd_aa", 1), Entity("c", "rd_zz", 1),
                      Entity("d", "rd_none", 1)};
    vrk::RefPtr<Region> region = ReadRegion("g", chunk);
    ASSERT_TRUE(region);
    vrk::Array<Region::CreatureGroup> groups(vrk::kMemRegion);
    region->BuildCreatureGroups(groups);
    std::vector<std::string> order;
    for (const Region::CreatureGroup& g : groups) order.push_back(g.className.GetText());
    EXPECT_EQ(order, (std::vector<std::string>{"rd_zz", "rd_aa", "rd_bb", "rd_none"}));
    EXPECT_EQ(groups[3].factory, nullptr) << "a class not loaded has no factory yet";
  });
}

}  // namespace
