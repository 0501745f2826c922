// The stepped region load: regions written as bigfiles by the tools' writers
// are loaded phase by phase from the host folder, their creatures made,
// initialised and hooked one a step, dumped and loaded again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClassFixtures.h"
#include "CreatureWorld.h"
#include "RegionFiles.h"
#include "console/core/Settings.h"
#include "console/sif/Sif.h"
#include "foundation/Alloc.h"
#include "foundation/CommandLine.h"
#include "foundation/SymbolManager.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/ResourcePaths.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "support/FileServerModule.h"
#include "tools/RegionWriter.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureProcess.h"
#include "world/regions/Region.h"
#include "world/regions/RegionLoad.h"
#include "world/regions/RegionRegistry.h"
#include "world/regions/RegionType.h"
#include "world/creatures/StateStream.h"

namespace {

using console::test::RunOnEe;
using tools::ClassTemplate;
using vrk::Creature;
using vrk::RegionLoaderContext;
using vrk::String;
using vrk::Symbol;

// Creatures of the probe class count their initialisations.
int g_initialised = 0;
class Probe : public vrk::Behavior {
 public:
  void Initialise(const void*) override { ++g_initialised; }
};
vrk::Behavior* MakeProbe(Creature*) { return new Probe(); }

tools::RegionEntity Entity(const char* name, const char* cls, float x, bool conditional = false) {
  tools::RegionEntity e;
  e.name = name;
  e.className = cls;
  e.position[0] = x;
  e.conditional = conditional;
  return e;
}

std::vector<std::string> ActiveNames() {
  std::vector<std::string> names;
  for (Creature* c : vrk::GetActiveCreatures()) names.push_back(c->GetName().GetText());
  return names;
}

// Steps a context to the end and records the phase each step ran.
std::vector<int> StepToEnd(RegionLoaderContext& context, int maxSteps = 100000) {
  std::vector<int> phases;
  for (int i = 0; i < maxSteps; ++i) {
    const int phase = context.GetPhase();
    if (context.Step()) return phases;
    phases.push_back(phase);
  }
  ADD_FAILURE() << "the load did not end";
  return phases;
}

int Occurrences(const std::string& s, const std::string& text) {
  int n = 0;
  for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
  return n;
}

// The distinct phases of a step record, in order.
std::vector<int> Distinct(const std::vector<int>& phases) {
  std::vector<int> out;
  for (int p : phases) {
    if (out.empty() || out.back() != p) out.push_back(p);
  }
  return out;
}

class RegionLoadTest : public testing::Test {
 protected:
  void SetUp() override {
    worldtest::StartFilesOnDiscFolder();
    RunOnEe([this] {
      worldtest::CreateClassTypes();
      vrk::BehaviorRegistry::RegisterFactory(vrk::BehaviorRegistry::Get(), Symbol("probe"), &MakeProbe);
      vrk::CreateRegionType();
      GetStreamManager()->AddType(vrk::RegionType::Get());
      worldtest::EnterCreatureWorld(&frame_);
      g_initialised = 0;
      Class("crate");
      Class("loadingerror");
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      vrk::DumpAllRegions();
      worldtest::LeaveCreatureWorld();
      GetStreamManager()->RemoveType(vrk::RegionType::Get());
      vrk::DestroyRegionType();
      loader_.held.clear();
      worldtest::DestroyClassTypes();
      worldtest::StopFiles();
    });
  }

  vrk::CreatureFactory* Class(const std::string& name, ClassTemplate t = {}) {
    t.behaviorType = "probe";
    if (!vrk::FindDefIntro(vrk::GetDefIntroType(), Symbol("probe"))) {
      loader_.Tune(vrk::GetDefIntroType(), "probe", {1, 2, 3, 4});
    }
    loader_.Tune(vrk::GetTuneDataType(), name, {9, 9, 9, 9});
    return loader_.Class(name, t);
  }

  // Writes the region bigfile where a load of name looks for it (the region
  // path with ".rgn" made ".bg2"); extra resources go in before the region.
  void PutRegion(const std::string& name, const tools::RegionChunk& chunk,
                 const std::vector<tools::ChunkFileResource>& extra = {}, size_t keep = 0,
                 const std::string& chunkName = "") {
    std::vector<tools::ChunkFileResource> resources = extra;
    resources.push_back(tools::RegionResource(chunkName.empty() ? name : chunkName, chunk));
    worldtest::PutRegionBigFile(name, resources, keep);
  }

  static tools::RegionChunk Yard() {
    tools::RegionChunk chunk;
    chunk.entities = {Entity("crate_b", "crate", 2), Entity("crate_a", "crate", 1), Entity("mystery", "nosuchclass", 3),
                      Entity("later", "crate", 4, true)};
    return chunk;
  }

  worldtest::ClassLoader loader_;
  static inline uint32_t frame_ = 1;
};

TEST_F(RegionLoadTest, PhasesRunInOrderWithOneCreaturePerStep) {
  PutRegion("yard", Yard());
  RunOnEe([] {
    vrk::StateReader fresh;
    RegionLoaderContext context(Symbol("Yard"), vrk::kRegionLoadBase, Symbol(), fresh, nullptr);
    EXPECT_EQ(context.GetName(), Symbol("yard"));
    std::vector<int> phases;
    bool hookedEarly = false;
    bool initialisedBeforeLast = false;
    while (true) {
      const int phase = context.GetPhase();
      if (context.Step()) break;
      phases.push_back(phase);
      // Until their phases come, the new creatures stay out of the pass.
      for (Creature* c : vrk::GetActiveCreatures()) {
        if (context.GetPhase() < vrk::REGISTER_CREATURES_FOR_PROCESS_MSG &&
            (c->GetStateWord() & Creature::kProcessHook) != 0)
          hookedEarly = true;
        if (phase == vrk::CREATE_CREATURES && c->IsInitialised()) initialisedBeforeLast = true;
      }
      ASSERT_LT(phases.size(), 10000u);
    }
    EXPECT_FALSE(hookedEarly);
    EXPECT_FALSE(initialisedBeforeLast);
    EXPECT_EQ(Distinct(phases), (std::vector<int>{0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13}))
        << "a fresh load never restores database information";
    auto count = [&](int p) { return std::count(phases.begin(), phases.end(), p); };
    // Two classes plus the end; four names over two groups with a step to
    // leave each; three creatures plus the end, twice.
    EXPECT_EQ(count(vrk::CREATURE_FACTORY_LOADING), 3);
    EXPECT_EQ(count(vrk::CREATE_CREATURES), 4 + 2 + 1);
    EXPECT_EQ(count(vrk::CREATURE_INITIALIZATION), 4);
    EXPECT_EQ(count(vrk::REGISTER_CREATURES_FOR_PROCESS_MSG), 4);
    EXPECT_EQ(count(vrk::FINALIZE_LOADED_REGION), 1);
    EXPECT_TRUE(context.Step()) << "done stays done";

    vrk::Region* region = context.GetRegion();
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(region->IsOnline());
    EXPECT_EQ(vrk::FindRegion(Symbol("yard")), region);
    EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"crate_a", "crate_b", "mystery"}))
        << "groups by name; the conditional entity waits";
    EXPECT_EQ(g_initialised, 3);
    for (Creature* c : vrk::GetActiveCreatures()) {
      EXPECT_TRUE(c->IsInitialised());
      EXPECT_NE(c->GetStateWord() & Creature::kProcessHook, 0u);
      EXPECT_EQ(c->GetRegion(), region);
    }
    EXPECT_EQ(vrk::GetActiveCreatures().back()->GetFactory()->GetClassName(), Symbol("loadingerror"))
        << "an unknown class becomes a loading-error creature";
    EXPECT_FALSE(Creature::s_deferInitialisation);
    EXPECT_FALSE(Creature::s_deferProcessHook);
    EXPECT_GT(context.GetMaxTime(vrk::STREAM_IN_BIGFILE), 0u);
    EXPECT_GT(context.GetTotalTime(vrk::STREAM_IN_BIGFILE), 0.0f);
  });
}

TEST_F(RegionLoadTest, AHeadlessLoadTakesTheSameStepsEveryRunAndReloadsAfterADump) {
  PutRegion("yard", Yard());
  RunOnEe([] {
    std::vector<int> first;
    std::vector<int> second;
    // What each load and dump leaves on the engine heap (the records are
    // reserved ahead): the first may leave lasting caches, a reload nothing.
    first.reserve(256);
    second.reserve(256);
    vrk::SystemHeap* heap = vrk::Alloc::s_systemHeap;
    int32_t leftBehind[2] = {};
    for (std::vector<int>* record : {&first, &second}) {
      const uint32_t before = heap->GetBytesInUse();
      vrk::StateReader fresh;
      {
        RegionLoaderContext context(Symbol("yard"), vrk::kRegionLoadBase, Symbol(), fresh, nullptr);
        const std::vector<int> steps = StepToEnd(context);
        record->assign(steps.begin(), steps.end());
        ASSERT_NE(context.GetRegion(), nullptr);
      }
      EXPECT_EQ(vrk::GetActiveCreatures().size(), 3u);
      vrk::DumpRegion(Symbol("YARD"));
      EXPECT_TRUE(vrk::GetActiveCreatures().empty()) << "the dump leaves no creature";
      EXPECT_TRUE(vrk::GetUnbirthedCreatures().empty());
      EXPECT_EQ(vrk::GetRegisteredRegionCount(), 0);
      EXPECT_EQ(vrk::RegionType::Get()->GetFiledCount(), 0);
      leftBehind[record == &second] =
          static_cast<int32_t>(heap->GetBytesInUse() - before);
    }
    EXPECT_EQ(first, second);
    EXPECT_EQ(leftBehind[1], 0) << "a reload leaves engine memory behind (the first left " << leftBehind[0] << ")";
  });
}

std::vector<float> g_progress;
void RecordProgress(float seconds) { g_progress.push_back(seconds); }

TEST_F(RegionLoadTest, StreamingStepsKeepToTheirBudgetAndReportProgress) {
  // Data of no loaded type ahead of the region makes the file long.
  tools::ChunkFileResource padding;
  padding.tag = "padding";
  padding.name = "pad";
  padding.body.assign(4u << 20, 0x5A);
  PutRegion("yard", Yard(), {padding});
  RunOnEe([] {
    g_progress.clear();
    vrk::RegionProgressCallback = &RecordProgress;
    vrk::StateReader fresh;
    RegionLoaderContext context(Symbol("yard"), vrk::kRegionLoadBase, Symbol(), fresh, nullptr);
    const std::vector<int> phases = StepToEnd(context);
    vrk::RegionProgressCallback = nullptr;
    const auto streaming = std::count(phases.begin(), phases.end(), vrk::STREAM_IN_BIGFILE);
    EXPECT_GT(streaming, 1) << "the file takes several slices";
    EXPECT_EQ(static_cast<long>(g_progress.size()), streaming) << "progress after every slice";
    for (float seconds : g_progress) {
      EXPECT_GT(seconds, 0.0f);
      // The budget is tested before each pump: a slice ends within one pump
      // of 33 ms.
      EXPECT_LT(seconds, 0.050f);
    }
    EXPECT_LE(context.GetMaxTime(vrk::STREAM_IN_BIGFILE), 50000u);
    ASSERT_NE(context.GetRegion(), nullptr);
    EXPECT_EQ(vrk::GetActiveCreatures().size(), 3u);
  });
}

TEST_F(RegionLoadTest, ARegisteredNameLoadsNothingWhateverItsCaseOrSlashes) {
  PutRegion("yard", Yard());
  RunOnEe([] {
    vrk::StateReader fresh;
    vrk::Region* region = vrk::LoadRegion(Symbol("yard"), vrk::kRegionLoadBase, Symbol(), fresh, nullptr);
    ASSERT_NE(region, nullptr);
    const int creatures = static_cast<int>(vrk::GetActiveCreatures().size());
    for (const char* name : {"yard", "YARD", "Yard"}) {
      RegionLoaderContext again(Symbol(name), vrk::kRegionLoadBase, Symbol(), fresh, nullptr);
      EXPECT_EQ(again.GetPhase(), vrk::REGION_LOADING_DONE) << name;
      EXPECT_TRUE(again.Step()) << name;
      EXPECT_EQ(again.GetRegion(), region) << name;
    }
    EXPECT_EQ(static_cast<int>(vrk::GetActiveCreatures().size()), creatures);
    EXPECT_EQ(vrk::LoadRegion(Symbol("YARD"), vrk::kRegionLoadBase, Symbol(), fresh, nullptr), region);
  });
  const struct {
    const char* in;
    const char* out;
  } names[] = {{"Levels\\Dam\\Dam_ART", "levels/dam/dam_art"}, {"levels/dam", "levels/dam"}, {"", ""}};
  RunOnEe([&] {
    for (const auto& n : names) EXPECT_EQ(vrk::NormaliseRegionName(Symbol(n.in)), Symbol(n.out)) << n.in;
  });
}

TEST_F(RegionLoadTest, CompanionsLoadFromTheirOwnBigFiles) {
  PutRegion("yard", Yard());
  tools::RegionChunk art;
  art.entities = {Entity("lamp", "crate", 9)};
  PutRegion("yard/yard_art", art);
  RunOnEe([] {
    vrk::StateReader fresh;
    vrk::Region* base = vrk::LoadRegion(Symbol("yard"), vrk::kRegionLoadBase, Symbol(), fresh, nullptr);
    ASSERT_NE(base, nullptr);
    vrk::Region* companion = vrk::LoadRegion(Symbol("Yard\\Yard_Art"), vrk::kRegionLoadArt, Symbol(), fresh, base);
    ASSERT_NE(companion, nullptr);
    EXPECT_NE(companion, base);
    EXPECT_EQ(vrk::FindRegion(Symbol("yard/yard_art")), companion);
    EXPECT_EQ(vrk::GetRegisteredRegionCount(), 2);
    EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"crate_a", "crate_b", "mystery", "lamp"}));
    vrk::DumpRegion(Symbol("yard/yard_art"));
    EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"crate_a", "crate_b", "mystery"})) << "only the companion's go";
  });
}

TEST_F(RegionLoadTest, PhaseNamesArePaddedTo35Characters) {
  RunOnEe([] {
    for (int phase = 0; phase < vrk::kRegionLoadPhaseCount; ++phase) {
      EXPECT_EQ(RegionLoaderContext::GetPhaseName(phase).Length(), 35u) << phase;
    }
    EXPECT_EQ(std::string(RegionLoaderContext::GetPhaseName(vrk::MARKER_FIXUP).CStr()),
              "MARKER_FIXUP" + std::string(23, ' '));
    EXPECT_EQ(std::string(RegionLoaderContext::GetPhaseName(vrk::REGISTER_CREATURES_FOR_PROCESS_MSG).CStr()),
              "REGISTER_CREATURES_FOR_PROCESS_MSG ");
    EXPECT_TRUE(RegionLoaderContext::GetPhaseName(15).IsEmpty());
    EXPECT_TRUE(RegionLoaderContext::GetPhaseName(-1).IsEmpty());
  });
}

TEST_F(RegionLoadTest, BadBigFilesEndTheLoadWithNoRegionAndNothingBuilt) {
  tools::RegionChunk chunk = Yard();
  PutRegion("cut", chunk, {}, 200);
  tools::RegionChunk other;
  other.entities = {Entity("x", "crate", 1)};
  PutRegion("elsewhere", other, {}, 0, "somewhere");
  RunOnEe([] {
    struct Case {
      const char* name;
      const char* report;
      int reports;
    } cases[] = {
        {"missing", "Cannot open bigfile", 1},
        {"cut", "*** Error loading chunk file", 1},
    };
    for (const Case& c : cases) {
      vrk::StateReader fresh;
      RegionLoaderContext context(Symbol(c.name), vrk::kRegionLoadBase, Symbol(), fresh, nullptr);
      testing::internal::CaptureStderr();
      StepToEnd(context, 1000);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_NE(err.find(c.report), std::string::npos) << c.name << ": " << err;
      EXPECT_EQ(Occurrences(err, "\n"), c.reports) << c.name << ": " << err;
      EXPECT_EQ(context.GetRegion(), nullptr) << c.name;
      EXPECT_TRUE(vrk::GetActiveCreatures().empty()) << c.name;
      EXPECT_EQ(vrk::GetRegisteredRegionCount(), 0) << c.name;
      EXPECT_EQ(vrk::RegionType::Get()->GetFiledCount(), 0) << c.name;
    }
    // A bigfile that holds no region of the name: a null region at once.
    vrk::StateReader fresh;
    EXPECT_EQ(vrk::LoadRegion(Symbol("elsewhere"), vrk::kRegionLoadBase, Symbol(), fresh, nullptr), nullptr);
    EXPECT_EQ(vrk::GetRegisteredRegionCount(), 0);
  });
}

TEST_F(RegionLoadTest, ASavedStateDecidesWhichEntitiesComeBack) {
  RunOnEe([this] {
    ClassTemplate plain;
    plain.flags[4] = true;  // created without the saved state
    Class("barrel", plain);
  });
  tools::RegionChunk chunk;
  chunk.cellGroups = {"hall"};  // not loaded: no cell groups, no marker fixup
  chunk.entities = {Entity("b_gone", "barrel", 1), Entity("b_kept", "barrel", 2), Entity("b_late", "barrel", 3, true),
                    Entity("b_wait", "barrel", 4, true)};
  PutRegion("store", chunk);
  RunOnEe([] {
    // One flags byte per entity in load order: removed, kept, a conditional
    // one that had been born, a conditional one that had not.
    uint8_t saved[64] = {};
    vrk::StateWriter writer(saved, sizeof saved);
    for (uint8_t flags : {1, 0, 2, 0}) writer.WriteByte(flags);
    // Zeros after the flags: the creatures' initialisation state.
    vrk::StateReader reader(saved, sizeof saved);
    RegionLoaderContext context(Symbol("store"), vrk::kRegionLoadBase, Symbol(), reader, nullptr);
    const std::vector<int> phases = StepToEnd(context);
    EXPECT_EQ(Distinct(phases), (std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(std::count(phases.begin(), phases.end(), vrk::RESTORE_DATABASE_INFO), 4 + 1 + 1)
        << "one step a name, one to leave the group, one to end";
    EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"b_kept", "b_late"}));
    EXPECT_GE(reader.GetOffset(), 4u) << "every entity's flags byte was read";
    ASSERT_NE(context.GetRegion(), nullptr);
    EXPECT_EQ(context.GetRegion()->GetCellGroups().GetCount(), 0);
  });
}

TEST_F(RegionLoadTest, SuspensionsOfUninitialisedCreaturesWaitForTheWholeRegion) {
  PutRegion("yard", Yard());
  RunOnEe([] {
    vrk::StateReader fresh;
    RegionLoaderContext context(Symbol("yard"), vrk::kRegionLoadBase, Symbol(), fresh, nullptr);
    while (context.GetPhase() != vrk::CREATURE_INITIALIZATION) ASSERT_FALSE(context.Step());
    ASSERT_EQ(vrk::GetActiveCreatures().size(), 3u);
    Creature* last = vrk::GetActiveCreatures().back();
    ASSERT_FALSE(last->IsInitialised());
    vrk::QueueCreatureSuspend(last);
    ASSERT_FALSE(context.Step());
    EXPECT_EQ(vrk::GetSuspendQueueCount(), 0) << "held back while the region initialises";
    // The per-tick pass between steps does not suspend it.
    vrk::ProcessCreatures(0);
    EXPECT_EQ(vrk::GetSuspendedCreatures().size(), 0u);
    while (context.GetPhase() == vrk::CREATURE_INITIALIZATION) ASSERT_FALSE(context.Step());
    EXPECT_EQ(vrk::GetSuspendQueueCount(), 1) << "queued again once all are initialised";
    EXPECT_TRUE(last->IsInitialised());
    StepToEnd(context);
  });
}

TEST_F(RegionLoadTest, AnAbandonedLoadLeavesNothingBehind) {
  PutRegion("yard", Yard());
  RunOnEe([] {
    for (int stopAt : {vrk::CREATE_CREATURES, vrk::CREATURE_INITIALIZATION, vrk::REGISTER_CREATURES_FOR_PROCESS_MSG}) {
      {
        vrk::StateReader fresh;
        RegionLoaderContext context(Symbol("yard"), vrk::kRegionLoadBase, Symbol(), fresh, nullptr);
        while (context.GetPhase() != stopAt) ASSERT_FALSE(context.Step());
        ASSERT_FALSE(context.Step());
      }
      if (stopAt < vrk::BRING_REGION_ONLINE) {
        EXPECT_TRUE(vrk::GetActiveCreatures().empty()) << stopAt;
        EXPECT_EQ(vrk::GetRegisteredRegionCount(), 0) << stopAt;
      } else {
        // Online already: the registry has it, and its dump clears it.
        EXPECT_EQ(vrk::GetRegisteredRegionCount(), 1) << stopAt;
        vrk::DumpRegion(Symbol("yard"));
        EXPECT_TRUE(vrk::GetActiveCreatures().empty()) << stopAt;
      }
      EXPECT_FALSE(Creature::s_deferInitialisation) << stopAt;
      EXPECT_FALSE(Creature::s_deferProcessHook) << stopAt;
    }
  });
}

}  // namespace
