// The map's objectives (region chunk, texts, saved flags, reveal and
// complete), the game sound categories' pause and the movie queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameFixture.h"
#include "foundation/ResourceInput.h"
#include "game/core/GameSounds.h"
#include "game/core/MovieQueue.h"
#include "game/scripting/ValueScriptNatives.h"
#include "game/support/Objectives.h"
#include "platform/StringTable.h"
#include "render/movies/MoviePlayer.h"
#include "tools/ObjectivesWriter.h"
#include "tools/RegionWriter.h"
#include "tools/StringTableWriter.h"
#include "vrkSound/SoundEmitter.h"
#include "vrkSound/SoundManager.h"
#include "vrkSound/SoundNode.h"
#include "world/creatures/StateStream.h"
#include "world/environment/Scene.h"
#include "world/regions/Region.h"
#include "world/regions/RegionRegistry.h"
#include "world/regions/RegionType.h"

namespace {

using game::ObjectiveManager;
using game::ObjectiveNameTable;
using game::ObjectivesChunkHandler;
using vrk::Symbol;

struct Notices {
  int revealed = 0, completed = 0;
};
Notices g_notices;
void Note(bool completed) { (completed ? g_notices.completed : g_notices.revealed)++; }

class Objectives : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    console::test::RunOnEe([] {
      vrk::RegionType::Create();
      vrk::StringTableType::Create();
      ObjectivesChunkHandler::Create();
      ObjectiveManager::SetNotice(&Note);
      g_notices = Notices();
    });
  }
  void Clear() override {
    ObjectiveManager::Destroy();
    ObjectiveManager::SetNotice(nullptr);
    ObjectivesChunkHandler::Destroy();
    region_ = nullptr;
    strings_ = nullptr;
    vrk::StringTableType::Destroy();
    vrk::RegionType::Destroy();
  }

  // Reads a region named "yard" whose sub-chunks are extra, with the
  // string table of its name.
  vrk::Region* ReadYard(const std::vector<tools::ObjectiveName>& objectives, const tools::StringTableEntries& texts) {
    tools::ChunkFileResource table = tools::StringTableResource("yard", texts);
    {
      worldtest::Body body(table.body, table.locals);
      body.input.PushLimit(static_cast<uint32_t>(table.body.size()));
      strings_ = vrk::StringTableType::s_instance->Read(body.input, Symbol("yard"));
    }
    std::vector<std::string> locals;
    tools::RegionChunk chunk;
    chunk.stringTable = true;
    chunk.extra = {{"objectvs", tools::ObjectivesChunkBody(objectives, locals)}};
    tools::ResourceWriter w;
    tools::AppendRegionChunk(w, chunk, locals);
    worldtest::Body body(w.Data(), locals);
    vrk::RegionType::Get()->Read(body.input, Symbol("yard"));
    region_ = vrk::RegionType::Get()->TakeRegion(vrk::String("yard"));
    return region_.Get();
  }

  vrk::RefPtr<vrk::Region> region_;
  vrk::RefPtr<vrk::RefObject> strings_;
};

TEST_F(Objectives, RegionChunkGivesObjectivesWithTextsAndSavedFlags) {
  console::test::RunOnEe([this] {
    vrk::Region* yard = ReadYard({{"gate", 1}, {"tower", 0}, {"gate", 2}, {"vault", 0}},
                                 {{"objective_gate", "Open the gate"}, {"objective_vault", ""}});
    ASSERT_NE(yard, nullptr);
    ObjectivesChunkHandler* handler = ObjectivesChunkHandler::Get();
    EXPECT_EQ(handler->GetRegion(), yard);
    ASSERT_NE(handler->GetTable(), nullptr);
    EXPECT_EQ(handler->GetTable()->entries[0].flags, 1);

    // Saved bytes, one per objective inside one block: 0 / 3 / 1 / 2.
    const uint8_t saved[] = {4, 0, 0, 0, 0, 3, 1, 2};
    vrk::StateReader reader(saved, sizeof(saved));
    ObjectiveManager* manager = ObjectiveManager::Create();
    manager->ResetObjectives(reader);
    ASSERT_EQ(manager->GetObjectiveCount(), 4) << "two entries of one name make two objectives";
    EXPECT_STREQ(manager->GetObjective(0).text.CStr(), "Open the gate");
    EXPECT_STREQ(manager->GetObjective(1).text.CStr(), "UNKNOWN") << "no text";
    EXPECT_STREQ(manager->GetObjective(3).text.CStr(), "UNKNOWN") << "an empty text";
    EXPECT_EQ(manager->IsRevealed(Symbol("tower")), 1);
    EXPECT_EQ(manager->IsCompleted(Symbol("tower")), 1) << "saved 3: revealed and completed";
    EXPECT_EQ(manager->IsRevealed(Symbol("vault")), 0);
    EXPECT_EQ(manager->IsCompleted(Symbol("vault")), 1) << "saved 2: completed only";
    EXPECT_EQ(manager->IsRevealed(Symbol("gate")), 0) << "the first of two gates answers";
    EXPECT_EQ(reader.GetDepth(), 0);

    // Unloading the region drops its table; the next map has no objectives.
    handler->OnRegionRemoved(*yard);
    EXPECT_EQ(handler->GetTable(), nullptr);
    manager->ResetObjectives(vrk::StateReader::Empty());
    EXPECT_EQ(manager->GetObjectiveCount(), 0);
  });
}

TEST_F(Objectives, RevealAndCompleteNotifyOnceAndCompletingUnrevealedIsSilent) {
  console::test::RunOnEe([this] {
    ReadYard({{"gate", 0}, {"vault", 0}, {"gate", 0}}, {});
    ObjectiveManager* manager = ObjectiveManager::Create();
    manager->ResetObjectives(vrk::StateReader::Empty());
    // Completing an unrevealed objective: completed, nothing said.
    EXPECT_EQ(manager->Complete(Symbol("vault")), 1);
    EXPECT_EQ(manager->IsCompleted(Symbol("vault")), 1);
    EXPECT_EQ(g_notices.completed, 0);
    EXPECT_EQ(manager->Reveal(Symbol("vault")), 1);
    EXPECT_EQ(g_notices.revealed, 1) << "revealing it later notifies the reveal only";
    EXPECT_EQ(g_notices.completed, 0);
    // Revealing twice notifies once; completing a revealed one notifies.
    EXPECT_EQ(manager->Reveal(Symbol("gate")), 1);
    EXPECT_EQ(manager->Reveal(Symbol("gate")), 1);
    EXPECT_EQ(g_notices.revealed, 2);
    EXPECT_EQ(manager->Complete(Symbol("gate")), 1);
    EXPECT_EQ(manager->Complete(Symbol("gate")), 1);
    EXPECT_EQ(g_notices.completed, 1);
    EXPECT_EQ(manager->GetObjective(2).revealed, 0) << "only the first of two gates changes";
    // Names that are no objectives.
    EXPECT_EQ(manager->Reveal(Symbol("moon")), 0);
    EXPECT_EQ(manager->Complete(Symbol("moon")), 0);
    EXPECT_EQ(manager->GetMarkerState(Symbol("gate")), 0);
    manager->Clear();
    EXPECT_EQ(manager->IsRevealed(Symbol("gate")), 0);
    EXPECT_EQ(manager->IsCompleted(Symbol("vault")), 0);
    EXPECT_FALSE(manager->IsPointerEnabled());
  });
}

// The "objective" and "objectivemarker" script natives: the value is the
// id; they read and change the manager's objectives, which notify, and
// read false and change nothing for unknown ids or without a manager.
TEST_F(Objectives, ScriptNativesAskRevealAndCompleteByTheValuesId) {
  console::test::RunOnEe([this] {
    auto call = [](vrk::NativeFunction f, Symbol& value, int32_t word = 0) {
      uint8_t result = 0xAA;
      f(reinterpret_cast<vrk::ScriptObject*>(&value), 1, &word, &result);
      return result;
    };
    vrk::NativeFunction revealed = game::ObjectiveNative(0), completed = game::ObjectiveNative(1),
                        reveal = game::ObjectiveNative(2), complete = game::ObjectiveNative(3);
    ASSERT_TRUE(revealed && completed && reveal && complete);
    EXPECT_EQ(game::ObjectiveNative(4), nullptr);
    Symbol gate("gate"), vault("vault"), moon("moon");
    // No manager yet: false, and nothing happens.
    EXPECT_EQ(call(revealed, gate), 0);
    call(reveal, gate);
    EXPECT_EQ(g_notices.revealed, 0);

    ReadYard({{"gate", 0}, {"vault", 0}}, {});
    ObjectiveManager* manager = ObjectiveManager::Create();
    manager->ResetObjectives(vrk::StateReader::Empty());
    call(reveal, gate);
    call(reveal, gate);
    EXPECT_EQ(call(revealed, gate), 1);
    EXPECT_EQ(g_notices.revealed, 1) << "the second reveal says nothing";
    EXPECT_EQ(call(completed, gate), 0);
    call(complete, vault);
    EXPECT_EQ(call(completed, vault), 1);
    EXPECT_EQ(g_notices.completed, 0) << "completing an unrevealed objective is silent";
    call(complete, gate);
    EXPECT_EQ(g_notices.completed, 1);
    call(reveal, moon);
    EXPECT_EQ(call(revealed, moon), 0);
    EXPECT_EQ(g_notices.revealed, 1);

    // Markers: none is ever added, so the state reads false after a set.
    vrk::NativeFunction shown = game::ObjectiveMarkerNative(0), setShown = game::ObjectiveMarkerNative(1);
    ASSERT_TRUE(shown && setShown);
    call(setShown, gate, 1);
    EXPECT_EQ(call(shown, gate), 0);
  });
}

TEST_F(Objectives, BadChunksAreRefusedAndKeepTheTableBefore) {
  console::test::RunOnEe([this] {
    ReadYard({{"gate", 0}}, {});
    ObjectivesChunkHandler* handler = ObjectivesChunkHandler::Get();
    ObjectiveNameTable* before = handler->GetTable();
    ASSERT_NE(before, nullptr);
    std::vector<std::string> locals;
    const std::vector<uint8_t> good = tools::ObjectivesChunkBody({{"a", 0}, {"b", 0}}, locals);
    struct Case {
      const char* what;
      std::vector<uint8_t> body;
      bool reported;
    };
    std::vector<Case> cases = {
        {"no list", tools::ObjectivesChunkBody({}, locals, false), false},
        {"empty", {}, true},
        {"cut before the count", {1, 0, 0, 0, 2}, true},
        {"negative count", {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, true},
        {"count past the chunk", {1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}, true},
        {"symbol outside the list", {1, 0, 0, 0, 1, 0, 0, 0, 0x40, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
      worldtest::Body body(c.body, locals);
      body.input.PushLimit(static_cast<uint32_t>(c.body.size()));
      testing::internal::CaptureStderr();
      handler->ReadChunk(body.input, *region_);
      const std::string errors = testing::internal::GetCapturedStderr();
      EXPECT_EQ(errors.find("objectvs") != std::string::npos, c.reported) << c.what << errors;
      EXPECT_EQ(handler->GetTable(), before) << c.what;
    }
    worldtest::Body body(good, locals);
    body.input.PushLimit(static_cast<uint32_t>(good.size()));
    handler->ReadChunk(body.input, *region_);
    ASSERT_NE(handler->GetTable(), before);
    EXPECT_EQ(handler->GetTable()->entries.GetCount(), 2);
    EXPECT_EQ(handler->GetTable()->entries[1].name, Symbol("b"));
  });
}

TEST_F(Objectives, TuneRecordNamesTheSounds) {
  console::test::RunOnEe([this] {
    tools::ObjectiveManagerTune tune;
    tune.revealSound = "hud/reveal";
    tune.completeSound = "hud/done";
    loader_.held.emplace_back(gametest::ReadNamed(ObjectiveManager::kTuneName, tools::ObjectiveManagerRecord(tune)));
    ObjectiveManager* manager = ObjectiveManager::Create();
    EXPECT_STREQ(manager->GetRevealSound(), "hud/reveal");
    EXPECT_STREQ(manager->GetCompleteSound(), "hud/done");
  });
}

// ---- sound categories ----

TEST(SoundCategories, NestedPausesActOnceAndHudSoundsNeverPause) {
  console::test::RunOnEe([] {
    const bool ownStreams = GetStreamManager() == nullptr;
    if (ownStreams) CreateStreamManager();
    vrk::CreateSoundManager();
    vrk::SoundManager* manager = vrk::GetSoundManager();
    EXPECT_EQ(RegisterGameSoundCategories(), kSoundCategoryCount);
    auto paused = [&](const char* name) { return manager->FindGroup(Symbol(name))->IsPaused(); };
    EXPECT_EQ(GetGameSoundPauseCount(), 0);

    PauseGameSounds(1);
    PauseGameSounds(1);
    PauseGameSounds(0);
    EXPECT_EQ(GetGameSoundPauseCount(), 1);
    EXPECT_TRUE(paused("sfx/wpn"));
    EXPECT_TRUE(paused("vo/bot"));
    EXPECT_TRUE(paused("music"));
    EXPECT_FALSE(paused("hud")) << "HUD sounds play on while the game is paused";
    EXPECT_TRUE(manager->GetEmitter()->IsParamSet(3));
    EXPECT_EQ(manager->GetEmitter()->GetParam(3), 0.0f);
    PauseGameSounds(0);
    EXPECT_EQ(GetGameSoundPauseCount(), 0);
    EXPECT_FALSE(paused("sfx/wpn")) << "the second resume resumes";
    EXPECT_FALSE(manager->GetEmitter()->IsParamSet(3));
    // A resume without a pause keeps the count at 0.
    PauseGameSounds(0);
    EXPECT_EQ(GetGameSoundPauseCount(), 0);
    EXPECT_FALSE(paused("ring"));

    manager->FindGroup(Symbol("sfx/door"))->SetVolume(0.25f);
    ResetSoundCategoryVolumes();
    EXPECT_EQ(manager->FindGroup(Symbol("sfx/door"))->GetVolume(), 1.0f);
    vrk::DestroySoundManager();
    if (ownStreams) DestroyStreamManager();
  });
}

TEST(SoundCategories, TheFlagCarrierVariableIsSetOnlyInANetworkGameWhileAFlagIsCarried) {
  console::test::RunOnEe([] {
    const bool ownStreams = GetStreamManager() == nullptr;
    if (ownStreams) CreateStreamManager();
    vrk::CreateSoundManager();
    vrk::SoundManager* manager = vrk::GetSoundManager();
    static int32_t team = -1;
    SetCarriedFlagQuery([] { return team; });
    struct Case {
      bool network;
      int32_t team;
      uint8_t value;
    };
    const Case cases[] = {{false, 1, 0}, {true, -1, 0}, {true, 0, 255}, {true, 1, 255}, {false, 0, 0}};
    for (const Case& c : cases) {
      team = c.team;
      UpdateFlagCarrierSoundRegister(c.network);
      EXPECT_EQ(manager->GetMusicVariable(kFlagCarrierMusicVariable), c.value) << c.network << " " << c.team;
    }
    SetCarriedFlagQuery(nullptr);
    manager->SetMusicVariable(kFlagCarrierMusicVariable, 255);
    UpdateFlagCarrierSoundRegister(true);
    EXPECT_EQ(manager->GetMusicVariable(kFlagCarrierMusicVariable), 0) << "nobody to ask: nobody carries";
    vrk::DestroySoundManager();
    if (ownStreams) DestroyStreamManager();
  });
}

// ---- movie queue ----

TEST(MovieQueueTest, HeldMoviesWaitAndPlayInOrderOnceReleased) {
  console::test::RunOnEe([] {
    game::MovieQueue* queue = game::MovieQueue::Create();
    ASSERT_NE(queue, nullptr);
    vrk::RefPtr<game::MovieRequest> first(queue->Add("missing1"));
    vrk::RefPtr<game::MovieRequest> second(queue->Add("missing2"));
    queue->SetHold(true);
    queue->Tick();
    EXPECT_EQ(queue->GetWaitingCount(), 2) << "held: nothing starts";
    EXPECT_EQ(first->GetState(), game::MovieRequest::kWaiting);
    queue->SetHold(false);
    testing::internal::CaptureStderr();
    queue->Tick();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(queue->GetWaitingCount(), 0);
    // Neither file exists: each was tried, in queue order, and says so.
    EXPECT_EQ(first->GetState(), game::MovieRequest::kNotPlayed);
    EXPECT_EQ(second->GetState(), game::MovieRequest::kNotPlayed);
    const size_t one = errors.find("missing1"), two = errors.find("missing2");
    ASSERT_NE(one, std::string::npos) << errors;
    ASSERT_NE(two, std::string::npos) << errors;
    EXPECT_LT(one, two);
    game::MovieQueue::Destroy();
    EXPECT_EQ(GetMoviePlayer(), nullptr);
  });
}

}  // namespace
