// The level's periphery objects: hazard volumes, team objects, script
// detectors and carried items, each placed on a creature built from the
// writers' records, beside recorders that note what reaches them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "collision/CollisionModel.h"
#include "foundation/DebugOutput.h"
#include "collision/CollisionRegistration.h"
#include "collision/CollisionSystem.h"
#include "game/core/GameDatabases.h"
#include "game/core/GameSounds.h"
#include "game/objects/Accessory.h"
#include "game/objects/AssaultBase.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/DamageVolume.h"
#include "game/objects/GameMessages.h"
#include "game/objects/GunModels.h"
#include "game/objects/RiotDoor.h"
#include "game/objects/BombSites.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/CarriedObjectiveAvatars.h"
#include "game/objects/TeamBase.h"
#include "game/objects/TeamGame.h"
#include "game/objects/TeamTint.h"
#include "game/objects/UsePrompt.h"
#include "game/planner/BlockingVolumeManager.h"
#include "game/planner/ProximitySensor.h"
#include "tools/ObjectTuneWriter.h"
#include "tools/TuneBlockBuilder.h"
#include "tests/world/TestSounds.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/StateStream.h"

namespace {

// ---- sounds that note their start and stop ----

std::vector<std::string>& Played() { return testsupport::NotedSounds(); }
using NoteSound = testsupport::NotedSound;

// ---- a network game the test steers ----

struct Session {
  bool networked = false;
  int32_t localTeam = 0;
  int32_t gameType = 2;
  bool doorKnown = true;
  bool doorOpen = false;
  int32_t doorTeam = 0;
  int32_t carriedFlag = -1;
  std::vector<int32_t> captures;
  std::vector<uint16_t> registeredDoors;
  // The bomb's places as they register and leave, the defuses asked for.
  bool bombRefused = false;
  float disarmSeconds = 0.0f;
  int32_t bombState = -1;
  int32_t bombTeam = -1;
  bool mayPlant = false;
  std::vector<std::string> bomb;
};
Session* s_session = nullptr;

const game::TeamGame kSession{
    [] { return s_session->networked; },
    [](int32_t team) { return vrk::Vector4(team == 0 ? 1.0f : 0.0f, 0.0f, team == 1 ? 1.0f : 0.0f, 1.0f); },
    [] { return s_session->localTeam; },
    [](int32_t team) { return team; },
    [](vrk::Creature*) -> uint16_t { return 7; },
    [](uint16_t id, vrk::Creature*, int32_t) { s_session->registeredDoors.push_back(id); },
    [](uint16_t) {},
    [](uint16_t, bool& open, bool& passable) {
      open = s_session->doorOpen;
      passable = open || s_session->doorTeam == s_session->localTeam;
      return s_session->doorKnown;
    },
    [](uint16_t) { s_session->doorOpen = true; },
    [](int32_t, vrk::Creature*) { return s_session->gameType == 2 || s_session->gameType == 7; },
    [](int32_t, vrk::Creature*) {},
    [](int32_t team) { s_session->captures.push_back(team); },
    [](uint16_t id, vrk::Creature*) {
      s_session->bomb.push_back("spawn " + std::to_string(id));
      return !s_session->bombRefused;
    },
    [](uint16_t id) { s_session->bomb.push_back("spawn gone " + std::to_string(id)); },
    [](uint16_t id, vrk::Creature*, int32_t team) {
      s_session->bomb.push_back("target " + std::to_string(id) + " team " + std::to_string(team));
      return !s_session->bombRefused;
    },
    [](uint16_t id) { s_session->bomb.push_back("target gone " + std::to_string(id)); },
    [](uint16_t) { return s_session->disarmSeconds; },
    [](uint16_t id) { s_session->bomb.push_back("defuse " + std::to_string(id)); },
    [](uint16_t) { return s_session->bombState; },
    [](int32_t& team) {
      team = s_session->bombTeam;
      return s_session->bombState;
    },
    [](uint16_t) { return s_session->mayPlant; },
};

// What a recorder creature received.
struct Heard {
  uint32_t id = 0;
  int32_t type = 0;
  float amount = 0.0f;
  uint8_t flags[2] = {};
};

// Notes hits and quiet deaths, and answers queries as the test says.
class Recorder : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    Heard h;
    h.id = m.GetId();
    switch (m.GetId()) {
      case game::DamageInfo::kId: {
        auto* info = m.Payload<game::DamageInfo>();
        h.type = info->type;
        h.amount = info->amount;
        break;
      }
      case game::FlagPickupRequest::kId:
        h.type = m.Payload<game::FlagPickupRequest>()->flagIndex;
        break;
      case game::kHunterTokenPickupRequestId:
      case game::kBombPickupRequestId:
        break;
      case game::QuietDeath::kId: {
        // A base's shield sends it without a payload.
        if (const auto* quiet = m.Payload<game::QuietDeath>()) {
          h.flags[0] = quiet->takeOutOfPlay;
          h.flags[1] = quiet->secondFlag;
        } else {
          h.type = -1;
        }
        break;
      }
      default:
        return false;
    }
    heard.push_back(h);
    return true;
  }
  int Count(uint32_t id) const {
    int n = 0;
    for (const Heard& h : heard) n += h.id == id ? 1 : 0;
    return n;
  }
  std::vector<Heard> heard;
};
vrk::Behavior* RecorderFactory(vrk::Creature*) { return new Recorder; }

class Periphery : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    console::test::RunOnEe([this] {
      vrk::CollisionSystem::Create();
      manager_ = new BlockingVolumeManager();
      SetBlockingVolumeManager(manager_);
      vrk::CreateSoundManager();
      for (const char* name : {"on_start", "on_hold", "on_end", "off_start", "off_hold", "off_end"})
        sounds_.emplace_back(new NoteSound(name));
      MapManager::Create();
      SetTriggerProximitySet(new ProximitySet());
    });
    Played().clear();
    s_session = &session_;
    game::SetTeamGame(&kSession);
    SetCarriedFlagQuery([] { return s_session->carriedFlag; });
  }
  void Clear() override {
    ClearCreatures();
    delete GetTriggerProximitySet();
    SetTriggerProximitySet(nullptr);
    SetCarriedFlagQuery(nullptr);
    game::SetTeamGame(nullptr);
    s_session = nullptr;
    MapManager::Destroy();
    sounds_.clear();
    vrk::DestroySoundManager();
    delete manager_;
    SetBlockingVolumeManager(nullptr);
    vrk::CollisionSystem::Destroy();
    records_.clear();
  }

  // Every creature of a case goes, with the sensors the test made.
  void ClearCreatures() {
    for (vrk::Creature* p : players_) vrk::RemovePlayerCreature(p);
    players_.clear();
    for (ProximitySensor* s : sensors_) delete s;
    sensors_.clear();
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
  }

  vrk::Behavior* Place(vrk::BehaviorFactory factory, const tools::TuneRecord* classData,
                       const tools::TuneRecord* parameters = nullptr, const vrk::Vector4& at = {0, 0, 0, 1},
                       const char* name = "placed") {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol(name);
    setup.position = at;
    setup.mainBehavior = factory;
    if (classData != nullptr) {
      records_.push_back(gametest::LoadRecord(*classData));
      setup.classData = records_.back()->GetData();
      setup.classDataExtent = vrk::RecordExtent(records_.back().Get());
    }
    if (parameters != nullptr) {
      records_.push_back(gametest::LoadRecord(*parameters));
      setup.parameters = records_.back()->GetData();
      setup.parametersExtent = vrk::RecordExtent(records_.back().Get());
    }
    return (new vrk::Creature(setup))->GetMainBehavior();
  }
  Recorder* Player(const vrk::Vector4& at) {
    auto* r = static_cast<Recorder*>(Place(&RecorderFactory, nullptr, nullptr, at, "player"));
    vrk::AddPlayerCreature(r->GetOwner());
    players_.push_back(r->GetOwner());
    return r;
  }
  // A creature that the game's trigger set can find: an activator, or a
  // swept creature as the AI's are.
  Recorder* Findable(const vrk::Vector4& at, uint32_t role = ProximitySensor::kActivator) {
    auto* r = static_cast<Recorder*>(Place(&RecorderFactory, nullptr, nullptr, at, "other"));
    sensors_.push_back(ProximitySensor::Create(GetTriggerProximitySet(), r->GetOwner(), role, 0.5f));
    return r;
  }
  static bool Send(vrk::Behavior* b, uint32_t id, void* payload) {
    return b->GetOwner()->SendMessage(vrk::CreatureMessage(id, 0, payload));
  }
  void Step(vrk::Behavior* b, float dt) {
    ++frame_;
    float step = dt;
    Send(b, vrk::kMsgProcess, &step);
  }
  void Steps(vrk::Behavior* b, float dt, int n) {
    for (int i = 0; i < n; ++i) Step(b, dt);
  }

  Session session_;
  std::vector<vrk::RefPtr<NoteSound>> sounds_;
  BlockingVolumeManager* manager_ = nullptr;
  std::vector<vrk::Creature*> players_;
  std::vector<ProximitySensor*> sensors_;
  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
};

// ---- damage volume ----

const tools::VolumeShapeDefinition kBox{0, 4.0f, 4.0f, 4.0f, 0.0f};

TEST_F(Periphery, ADamageVolumeHitsThePlayerInsideAtItsRhythm) {
  console::test::RunOnEe([this] {
    struct Case {
      const char* what;
      float hitInterval;
      vrk::Vector4 player;
      int hits;  // over three seconds in quarter-second steps
    };
    const Case cases[] = {
        {"interval 1, inside: once a second", 1.0f, {1, 1, 0, 1}, 3},
        {"interval 0.5, inside", 0.5f, {0, 0, 1, 1}, 6},
        {"interval 1, outside", 1.0f, {5, 0, 0, 1}, 0},
    };
    const tools::TuneRecord placement = tools::DamageVolumePlacementRecord(kBox, false);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      tools::DamageVolumeDefinition def;
      def.damage = 5.0f;
      def.damageType = game::kDamageHazard;
      def.hitInterval = c.hitInterval;
      const tools::TuneRecord tune = tools::DamageVolumeRecord(def);
      Recorder* player = Player(c.player);
      auto* volume = static_cast<game::DamageVolume*>(Place(&game::DamageVolumeFactory, &tune, &placement));
      ASSERT_TRUE(volume->IsActive());
      Steps(volume, 0.25f, 12);
      EXPECT_EQ(player->Count(game::DamageInfo::kId), c.hits);
      for (const Heard& h : player->heard) {
        EXPECT_EQ(h.type, game::kDamageHazard);
        EXPECT_EQ(h.amount, 5.0f);
      }
      EXPECT_EQ(volume->IsPlayerInside(), c.hits > 0);
      ClearCreatures();
    }
  });
}

TEST_F(Periphery, ADamageVolumeSendsQuietDeathOrBothDamagesAsItsTuneSays) {
  console::test::RunOnEe([this] {
    const tools::TuneRecord placement = tools::DamageVolumePlacementRecord(kBox, false);
    struct Case {
      const char* what;
      tools::DamageVolumeDefinition def;
      std::vector<uint32_t> ids;  // the first damage step's messages
      std::vector<int32_t> types;
    };
    tools::DamageVolumeDefinition quiet;
    quiet.damage = 5.0f;
    quiet.quietDeath = 1;
    quiet.quietFlag = 1;
    quiet.quietSecondFlag = 0;
    tools::DamageVolumeDefinition both;
    both.damage = 5.0f;
    both.damageType = game::kDamageGasHazard;
    both.emDamage = 2.0f;
    const Case cases[] = {
        {"quiet death, no damage", quiet, {game::QuietDeath::kId}, {0}},
        {"damage then ElectroMagnetic", both, {game::DamageInfo::kId, game::DamageInfo::kId},
         {game::kDamageGasHazard, game::kDamageElectroMagnetic}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const tools::TuneRecord tune = tools::DamageVolumeRecord(c.def);
      Recorder* player = Player({0, 0, 0, 1});
      vrk::Behavior* volume = Place(&game::DamageVolumeFactory, &tune, &placement);
      Step(volume, 0.1f);
      ASSERT_EQ(player->heard.size(), c.ids.size());
      for (size_t i = 0; i < c.ids.size(); ++i) {
        EXPECT_EQ(player->heard[i].id, c.ids[i]);
        EXPECT_EQ(player->heard[i].type, c.types[i]);
      }
      if (c.def.quietDeath != 0) {
        EXPECT_EQ(player->heard[0].flags[0], 1);
        EXPECT_EQ(player->heard[0].flags[1], 0);
        Step(volume, 0.1f);
        EXPECT_EQ(player->Count(game::QuietDeath::kId), 2) << "quiet death on every step";
      }
      ClearCreatures();
    }
  });
}

TEST_F(Periphery, OnlyASweepingDamageVolumeHitsOtherCreaturesInside) {
  console::test::RunOnEe([this] {
    const tools::TuneRecord placement = tools::DamageVolumePlacementRecord(kBox, false);
    for (int sweeps : {0, 1}) {
      for (uint32_t role : {ProximitySensor::kActivator, ProximitySensor::kSwept}) {
        SCOPED_TRACE(testing::Message() << "sweeps " << sweeps << ", role " << role);
        tools::DamageVolumeDefinition def;
        def.damage = 1.0f;
        def.sweepInterval = 5.0f;
        def.hitInterval = 0.0f;
        def.sweepEveryStep = sweeps;
        const tools::TuneRecord tune = tools::DamageVolumeRecord(def);
        Recorder* inside = Findable({1, 0, 0, 1}, role);
        Recorder* outside = Findable({2.4f, 0, 0, 1}, role);  // near enough to pair, outside the box
        vrk::Behavior* volume = Place(&game::DamageVolumeFactory, &tune, &placement);
        Steps(volume, 0.25f, 2);
        EXPECT_EQ(inside->Count(game::DamageInfo::kId), sweeps != 0 ? 2 : 0);
        EXPECT_EQ(outside->Count(game::DamageInfo::kId), 0);
        ClearCreatures();
      }
    }
  });
}

TEST_F(Periphery, AnInactiveDamageVolumeDoesNothingUntilSwitchedOnAndLetsGoOfWhatItHeld) {
  console::test::RunOnEe([this] {
    tools::DamageVolumeDefinition def;
    def.damage = 3.0f;
    def.hitInterval = 1.0f;
    def.fadeRate = 2.0f;
    const tools::TuneRecord tune = tools::DamageVolumeRecord(def);
    const tools::TuneRecord placement = tools::DamageVolumePlacementRecord(kBox, true);
    Recorder* player = Player({0, 0, 0, 1});
    auto* volume = static_cast<game::DamageVolume*>(Place(&game::DamageVolumeFactory, &tune, &placement));
    EXPECT_FALSE(volume->IsActive());
    EXPECT_EQ(volume->GetProximity(), nullptr);
    ASSERT_NE(volume->GetBlockingVolume(), nullptr);
    EXPECT_FALSE(volume->GetBlockingVolume()->IsInserted());
    Steps(volume, 0.25f, 8);
    EXPECT_TRUE(player->heard.empty());
    EXPECT_EQ(volume->GetDebugColour().w, 0.4f);

    game::SetActive on;
    on.active = 1;
    EXPECT_TRUE(Send(volume, game::SetActive::kId, &on));
    EXPECT_TRUE(volume->IsActive());
    EXPECT_TRUE(volume->GetBlockingVolume()->IsInserted());
    EXPECT_NE(volume->GetProximity(), nullptr);
    Step(volume, 0.25f);
    EXPECT_EQ(player->Count(game::DamageInfo::kId), 1);
    EXPECT_EQ(volume->GetFade(), 0.5f) << "the full-screen fade grows while the player is inside";

    // A scene reset restores the volume again: what the first restore took
    // is let go, and the placement's inactive start holds again.
    volume->RestoreState(records_.back()->GetData(), vrk::StateReader::Empty());
    EXPECT_FALSE(volume->IsActive());
    EXPECT_EQ(volume->GetProximity(), nullptr);
    EXPECT_TRUE(Send(volume, game::SetActive::kId, &on));

    vrk::KillCreature(volume->GetOwner());
    vrk::ProcessKillList();
  });
}

TEST_F(Periphery, ADamageVolumeWithAShortTuneIsHarmless) {
  console::test::RunOnEe([this] {
    const tools::TuneRecord shortTune = tools::BarbedWireRecord(5.0f, 1.0f);  // 8 bytes
    const tools::TuneRecord placement = tools::DamageVolumePlacementRecord(kBox, false);
    Recorder* player = Player({0, 0, 0, 1});
    vrk::Behavior* volume = Place(&game::DamageVolumeFactory, &shortTune, &placement);
    Steps(volume, 0.25f, 8);
    EXPECT_TRUE(player->heard.empty());
  });
}

// ---- team tint ----

TEST_F(Periphery, ATeamTintFadesWithItsSoundsAndIgnoresARepeatedRequest) {
  console::test::RunOnEe([this] {
    tools::TeamTintDefinition def;
    def.items = {0, 3};
    def.on = {0.5f, "on_start", "on_hold", "on_end"};
    def.off = {0.0f, "off_start", "off_hold", "off_end"};
    const auto record = gametest::LoadRecord(tools::TeamTintRecord(def));
    const game::TeamTintParams* params =
        game::CheckTeamTintParams(record->GetData(), vrk::RecordExtent(record.Get()), "test");
    ASSERT_NE(params, nullptr);
    game::TeamTint tint;
    tint.Attach(params, nullptr);
    EXPECT_EQ(tint.GetAlpha(), 0.0f);
    tint.SetOn(false);
    EXPECT_EQ(tint.GetState(), game::TeamTint::kOff) << "the first request applies at once";
    EXPECT_TRUE(Played().empty());

    struct Step {
      const char* what;
      int on;  // -1: Update only
      float dt;
      game::TeamTint::State state;
      float alpha;
      std::vector<std::string> sounds;
    };
    const Step steps[] = {
        {"fade on starts", 1, 0.0f, game::TeamTint::kFadingOn, 0.0f, {"on_start", "on_hold"}},
        {"a second on does nothing", 1, 0.0f, game::TeamTint::kFadingOn, 0.0f, {}},
        {"half way", -1, 0.25f, game::TeamTint::kFadingOn, 0.5f, {}},
        {"done", -1, 0.25f, game::TeamTint::kOn, 1.0f, {"stop on_hold", "on_end"}},
        {"fade off starts", 0, 0.0f, game::TeamTint::kFadingOff, 1.0f, {"off_start", "off_hold"}},
        {"a zero-time fade ends at the next update", -1, 0.0f, game::TeamTint::kOff, 0.0f,
         {"stop off_hold", "off_end"}},
    };
    for (const Step& st : steps) {
      SCOPED_TRACE(st.what);
      Played().clear();
      if (st.on >= 0) tint.SetOn(st.on != 0);
      else tint.Update(st.dt);
      EXPECT_EQ(tint.GetState(), st.state);
      EXPECT_FLOAT_EQ(tint.GetAlpha(), st.alpha);
      EXPECT_EQ(Played(), st.sounds);
    }
    tint.SetOn(true);
    tint.SetOn(false);
    EXPECT_EQ(tint.GetState(), game::TeamTint::kFadingOff) << "reversing restarts the fade";
    EXPECT_EQ(tint.GetRamp()->from.w, 1.0f) << "from the full start colour of the new direction";
  });
}

TEST_F(Periphery, ATeamTintRefusesASlotListOutsideItsData) {
  console::test::RunOnEe([] {
    tools::TeamTintDefinition def;
    def.items = {1, 2};
    tools::TuneRecord bad = tools::TeamTintRecord(def);
    // The slot count claims far more entries than the record holds.
    bad.data[8] = 0xFF;
    bad.data[9] = 0xFF;
    const auto record = gametest::LoadRecord(bad);
    EXPECT_EQ(game::CheckTeamTintParams(record->GetData(), vrk::RecordExtent(record.Get()), "test"), nullptr);
  });
}

// ---- riot door ----

TEST_F(Periphery, ARiotDoorFollowsTheSessionAndWithoutOneStaysClosedForEveryone) {
  console::test::RunOnEe([this] {
    tools::RiotDoorDefinition def;
    def.teamItems = {1};
    def.fadeItems = {1, 2};
    def.open = {0.5f, "on_start", "on_hold", "on_end"};
    def.close = {0.5f, "off_start", "off_hold", "off_end"};
    def.promptClosed = "door_closed";
    def.promptOpen = "door_open";
    def.hackTime = 4.0f;
    const tools::TuneRecord tune = tools::RiotDoorRecord(def);
    const tools::TuneRecord team0 = tools::TeamPlacementRecord(0);
    struct Case {
      const char* what;
      bool networked;
      int32_t localTeam;
      bool open;
      game::RiotDoor::State state;
      game::RiotDoor::Collision collision;
      bool hackAnswered;
    };
    const Case cases[] = {
        {"no network: closed, blocks everyone", false, 0, false, game::RiotDoor::kClosed, game::RiotDoor::kHostile, true},
        {"own team, closed", true, 0, false, game::RiotDoor::kClosed, game::RiotDoor::kFriendly, false},
        {"other team, closed", true, 1, false, game::RiotDoor::kClosed, game::RiotDoor::kHostile, true},
        {"open: no collision", true, 1, true, game::RiotDoor::kOpen, game::RiotDoor::kOff, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      session_ = Session{};
      session_.networked = c.networked;
      session_.localTeam = c.localTeam;
      session_.doorOpen = c.open;
      auto* door = static_cast<game::RiotDoor*>(Place(&game::RiotDoorFactory, &tune, &team0));
      Step(door, 0.1f);
      EXPECT_EQ(door->GetState(), c.state);
      EXPECT_EQ(door->GetCollisionMode(), c.collision);
      EXPECT_EQ(session_.registeredDoors.size(), c.networked ? 1u : 0u);
      game::HackQuery hack;
      EXPECT_EQ(Send(door, game::HackQuery::kId, &hack), c.hackAnswered);
      EXPECT_EQ(hack.hackTime, c.hackAnswered ? 4.0f : 0.0f);
      ClearCreatures();
    }
  });
}

TEST_F(Periphery, ARiotDoorFadesOpenWhenTheSessionOpensItAndRestartsAReversedFade) {
  console::test::RunOnEe([this] {
    tools::RiotDoorDefinition def;
    def.teamItems = {1};
    def.fadeItems = {1};
    def.open = {0.5f, "on_start", "on_hold", "on_end"};
    def.close = {0.5f, "off_start", "off_hold", "off_end"};
    const tools::TuneRecord tune = tools::RiotDoorRecord(def);
    const tools::TuneRecord team1 = tools::TeamPlacementRecord(1);
    session_.networked = true;
    session_.localTeam = 0;
    session_.doorTeam = 1;
    auto* door = static_cast<game::RiotDoor*>(Place(&game::RiotDoorFactory, &tune, &team1));
    EXPECT_EQ(door->GetState(), game::RiotDoor::kClosed);
    EXPECT_EQ(door->GetDoorId(), 7);
    Played().clear();
    EXPECT_TRUE(Send(door, game::kHackCompleteId, nullptr));
    EXPECT_TRUE(session_.doorOpen) << "a finished hack asks the session to open the door";
    Step(door, 0.25f);
    EXPECT_EQ(door->GetState(), game::RiotDoor::kOpening);
    EXPECT_EQ(door->GetCollisionMode(), game::RiotDoor::kOff);
    EXPECT_EQ(Played(), (std::vector<std::string>{"on_start", "on_hold"}));
    session_.doorOpen = false;
    Step(door, 0.25f);
    EXPECT_EQ(door->GetState(), game::RiotDoor::kClosing);
    ASSERT_NE(door->GetRamp(), nullptr);
    EXPECT_EQ(door->GetRamp()->from.w, 0.0f) << "the closing fade starts from the open colour";
    Step(door, 0.125f);
    Played().clear();
    Step(door, 0.25f);
    EXPECT_EQ(door->GetState(), game::RiotDoor::kClosed);
    EXPECT_EQ(Played(), (std::vector<std::string>{"stop off_hold", "off_end"}));
    EXPECT_EQ(door->GetCollisionMode(), game::RiotDoor::kHostile);

    game::UsePrompt prompt;
    prompt.Reset();
    game::UseInformationQuery query;
    query.prompt = console::Ptr32<void>(&prompt);
    EXPECT_TRUE(Send(door, game::UseInformationQuery::kId, &query));
    EXPECT_EQ(prompt.button, 1) << "a closed door's prompt flag";
  });
}

// ---- team base ----

TEST_F(Periphery, ATeamBaseAsksForACaptureOnlyStrictlyInsideItsRadius) {
  console::test::RunOnEe([this] {
    tools::TeamBaseDefinition def;
    def.radius = 3.0f;
    def.team = 0;
    const tools::TuneRecord record = tools::TeamBaseRecord(def);
    session_.networked = true;
    session_.localTeam = 0;
    struct Case {
      const char* what;
      vrk::Vector4 player;
      size_t captures;
    };
    const Case cases[] = {
        {"inside", {0, 2.9f, 0, 1}, 1},
        {"exactly at the radius", {0, 3.0f, 0, 1}, 0},
        {"exactly at the radius, above", {0, 0, 3.0f, 1}, 0},
        {"outside", {4, 0, 0, 1}, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      session_.captures.clear();
      Player(c.player);
      vrk::Behavior* base = Place(&game::TeamBaseFactory, &record);
      Step(base, 0.1f);
      ASSERT_EQ(session_.captures.size(), c.captures);
      if (c.captures > 0) {
        EXPECT_EQ(session_.captures[0], 1) << "the enemy team's flag";
      }
      ClearCreatures();
    }
  });
}

// The bomb's places register with the session by their id (7 here) only
// in a network game, and leave when they shut down; a refused one is
// killed (and so leaves). A demolition base answers the multitool and asks
// for the defuse only while the local team may defuse the bomb there, and
// is in the multitool's use group exactly then. A base the bomb went off
// on collides again once the bomb has left it. Both show on the map and
// answer whose side they are on.
TEST_F(Periphery, BombPlacesRegisterByTheirIdAndABaseAsksForTheDefuse) {
  console::test::RunOnEe([this] {
    tools::TeamBaseDefinition def;
    def.radius = 2.5f;
    def.team = 1;
    const tools::TuneRecord record = tools::TeamBaseRecord(def);
    struct Case {
      const char* what;
      vrk::BehaviorFactory place;
      bool networked;
      bool refused;
      std::vector<std::string> log;
    };
    const Case cases[] = {
        {"a bomb spawn", &game::BombSpawnFactory, true, false, {"spawn 7", "spawn gone 7"}},
        {"a bomb spawn, offline", &game::BombSpawnFactory, false, false, {}},
        {"a bomb spawn refused", &game::BombSpawnFactory, true, true, {"spawn 7", "spawn gone 7"}},
        {"a demolition base", &game::DemolitionBaseFactory, true, false, {"target 7 team 1", "target gone 7"}},
        {"a demolition base, offline", &game::DemolitionBaseFactory, false, false, {}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      session_ = Session{};
      session_.networked = c.networked;
      session_.bombRefused = c.refused;
      Place(c.place, &record);
      ClearCreatures();
      EXPECT_EQ(session_.bomb, c.log);
    }

    session_ = Session{};
    session_.networked = true;
    auto* base = static_cast<game::DemolitionBase*>(Place(&game::DemolitionBaseFactory, &record));
    EXPECT_TRUE(game::BroadcastGroups::IsMember(21, base->GetOwner())) << "a bomb site for the use button";
    for (float seconds : {0.0f, 2.0f, 0.0f}) {
      session_.disarmSeconds = seconds;
      session_.bomb.clear();
      Step(base, 0.1f);
      EXPECT_EQ(game::BroadcastGroups::IsMember(22, base->GetOwner()), seconds > 0.0f) << seconds;
      game::HackQuery query;
      const bool answered = Send(base, game::HackQuery::kId, &query);
      EXPECT_EQ(answered, seconds > 0.0f) << seconds;
      EXPECT_EQ(query.hackTime, seconds) << seconds;
      Send(base, game::kHackCompleteId, nullptr);
      EXPECT_EQ(session_.bomb, seconds > 0.0f ? std::vector<std::string>{"defuse 7"} : std::vector<std::string>{})
          << seconds;
    }
    // On the map: where the local player may plant the bomb, and
    // otherwise; the base is team 1's, not the local team's.
    for (bool plant : {true, false}) {
      session_.mayPlant = plant;
      Step(base, 0.1f);
      EXPECT_EQ(MapManager::Get()->GetMapIconType(base->GetOwner()), plant ? 100 : 62) << plant;
    }
    game::AllegianceQuery allegiance;
    EXPECT_TRUE(Send(base, game::AllegianceQuery::kId, &allegiance));
    EXPECT_EQ(allegiance.allegiance, 0);
    // The bomb goes off here: the base stays exploded while the bomb is
    // planted or gone off here, then collides again.
    session_.disarmSeconds = 0.0f;
    session_.bombState = 5;
    base->Explode();
    for (int32_t state : {5, 4, -1}) {
      session_.bombState = state;
      Step(base, 0.1f);
      EXPECT_EQ(base->HasExploded(), state != -1) << state;
    }
    ClearCreatures();

    // The bomb's avatar on the map: held (carried or planted) or free; it
    // answers for the team that holds it, and nothing while none does.
    tools::TeamBaseDefinition bombDef;
    bombDef.radius = 3.0f;
    const tools::TuneRecord bombRecord = tools::TeamBaseRecord(bombDef);
    vrk::Behavior* bomb = Place(&game::BombAvatarFactory, &bombRecord);
    const struct {
      int32_t state, team, icon;
      bool answers;
    } bombRows[] = {{1, -1, 61, false}, {2, 0, 65, true}, {3, -1, 61, false}, {4, 1, 65, true}};
    for (const auto& row : bombRows) {
      session_.bombState = row.state;
      session_.bombTeam = row.team;
      Step(bomb, 0.1f);
      EXPECT_EQ(MapManager::Get()->GetMapIconType(bomb->GetOwner()), row.icon) << row.state;
      game::AllegianceQuery query;
      query.allegiance = -1;
      EXPECT_EQ(Send(bomb, game::AllegianceQuery::kId, &query), row.answers) << row.state;
      if (row.answers) {
        EXPECT_EQ(query.allegiance, row.team == session_.localTeam ? 1 : 0) << row.state;
      }
    }
    ClearCreatures();
  });
}

// ---- assault base ----

// What the assault base asks of the session in these cases.
struct AssaultSession {
  bool refused = false;
  bool mastered = true;
  int32_t pct = -1;        // the base object's health (-1: none)
  int32_t counts = 1;      // what a hit answers: 1 taken here, 2 sent, 0 not
  std::vector<std::string> log;
};
AssaultSession* s_assault = nullptr;

// A team base registers in a network game (a refused one is killed) and
// leaves when it goes. On the master a hit the session counts lowers its
// health (the result code says whether it destroyed the base) and the
// base writes its health back at the end of the frame, rounded up to whole
// percent; damage of type 7 and hits the session does not count change
// nothing; a hit the master took arrives as its own message. Elsewhere the
// base follows the object's percentage. A record of no health is refused.
TEST_F(Periphery, AnAssaultBaseTakesHitsOnItsMasterAndFollowsItsObjectElsewhere) {
  console::test::RunOnEe([this] {
    AssaultSession assault;
    s_assault = &assault;
    game::TeamGame hooks = kSession;
    hooks.registerAssaultBase = [](int32_t team, vrk::Creature*) {
      s_assault->log.push_back("base " + std::to_string(team));
      return !s_assault->refused;
    };
    hooks.unregisterAssaultBase = [](int32_t team, vrk::Creature*) {
      s_assault->log.push_back("base gone " + std::to_string(team));
    };
    hooks.assaultBaseHealth = [](int32_t) { return s_assault->pct; };
    hooks.assaultBaseMastered = [](int32_t) { return s_assault->mastered; };
    hooks.setAssaultBaseHealth = [](int32_t, int32_t pct) { s_assault->log.push_back("pct " + std::to_string(pct)); };
    hooks.assaultBaseHit = [](int32_t team, vrk::Creature*, uint32_t, float amount) {
      s_assault->log.push_back("hit " + std::to_string(team) + " " + std::to_string(static_cast<int>(amount)));
      return s_assault->counts;
    };
    game::SetTeamGame(&hooks);
    const tools::TuneRecord record = tools::AssaultBaseRecord(250.0f, 1, 0);
    auto endOfTick = [](vrk::Behavior* b) { Send(b, vrk::kMsgEndOfTick, nullptr); };
    auto damage = [](vrk::Behavior* b, int32_t type, float amount) {
      game::DamageInfo info;
      info.type = type;
      info.amount = amount;
      Send(b, game::DamageInfo::kId, &info);
      return info.result;
    };

    // Registration.
    for (const bool networked : {true, false}) {
      for (const bool refused : {false, true}) {
        if (!networked && refused) continue;
        SCOPED_TRACE(std::string(networked ? "networked" : "offline") + (refused ? ", refused" : ""));
        session_.networked = networked;
        assault = AssaultSession{};
        assault.refused = refused;
        Place(&game::AssaultBaseFactory, &record);
        ClearCreatures();
        EXPECT_EQ(assault.log, networked ? (refused ? std::vector<std::string>{"base 1"}
                                                    : std::vector<std::string>{"base 1", "base gone 1"})
                                         : std::vector<std::string>{});
      }
    }

    // The master takes the hits the session counts.
    session_.networked = true;
    assault = AssaultSession{};
    assault.pct = 100;
    auto* base = static_cast<game::AssaultBase*>(Place(&game::AssaultBaseFactory, &record));
    EXPECT_EQ(base->GetTeam(), 1);
    EXPECT_EQ(base->GetHealth(), 250.0f);
    assault.log.clear();
    EXPECT_EQ(damage(base, 2, 100.0f), game::DamageInfo::kResultTaken);
    EXPECT_EQ(damage(base, game::AssaultBase::kIgnoredDamageType, 100.0f), 0) << "type 7 never hurts a base";
    EXPECT_EQ(damage(base, 2, -5.0f), 0);
    EXPECT_EQ(base->GetHealth(), 150.0f);
    endOfTick(base);
    EXPECT_EQ(assault.log, (std::vector<std::string>{"hit 1 100", "pct 60"}));
    assault.counts = 0;
    EXPECT_EQ(damage(base, 2, 100.0f), 0) << "a hit the session does not count";
    assault.counts = 2;
    EXPECT_EQ(damage(base, 2, 100.0f), game::DamageInfo::kResultTaken) << "sent, not taken here";
    EXPECT_EQ(base->GetHealth(), 150.0f);
    // 1 of 250 is 0.4 %: shown as 1 %.
    game::AssaultBaseHit taken;
    taken.amount = 149.0f;
    Send(base, game::AssaultBaseHit::kId, &taken);
    EXPECT_EQ(base->HealthPct(), 1);
    assault.log.clear();
    endOfTick(base);
    assault.counts = 1;
    EXPECT_EQ(damage(base, 2, 5.0f), game::DamageInfo::kResultKilledTarget);
    EXPECT_EQ(base->GetHealth(), 0.0f) << "floored at 0";
    endOfTick(base);
    EXPECT_EQ(assault.log, (std::vector<std::string>{"pct 1", "hit 1 5", "pct 0"}));
    taken.amount = std::nanf("");
    Send(base, game::AssaultBaseHit::kId, &taken);
    EXPECT_EQ(base->GetHealth(), 0.0f);
    game::AllegianceQuery allegiance;
    EXPECT_TRUE(Send(base, game::AllegianceQuery::kId, &allegiance));
    EXPECT_EQ(allegiance.allegiance, 0) << "team 1's base, the local team is 0";
    ClearCreatures();

    // Elsewhere the base follows its object and writes nothing.
    assault = AssaultSession{};
    assault.mastered = false;
    assault.pct = 40;
    base = static_cast<game::AssaultBase*>(Place(&game::AssaultBaseFactory, &record));
    EXPECT_EQ(base->GetHealth(), 100.0f) << "born at the object's percentage";
    assault.pct = 20;
    Step(base, 0.1f);
    EXPECT_EQ(base->GetHealth(), 50.0f);
    assault.pct = 300;
    Step(base, 0.1f);
    EXPECT_EQ(base->GetHealth(), 50.0f) << "a percentage above 100 is not taken";
    assault.log.clear();
    endOfTick(base);
    EXPECT_TRUE(assault.log.empty());
    ClearCreatures();

    // A record of no health, or of no team, is refused: nothing registers.
    assault = AssaultSession{};
    for (const tools::TuneRecord& bad : {tools::AssaultBaseRecord(0.0f, 1, 0), tools::AssaultBaseRecord(10.0f, 2, 0)}) {
      Place(&game::AssaultBaseFactory, &bad);
      ClearCreatures();
    }
    EXPECT_TRUE(assault.log.empty());
    game::SetTeamGame(&kSession);
    s_assault = nullptr;
  });
}

// A capture point registers by its index in a network game (a refused or
// badly recorded one is killed) and leaves when it goes; it follows the
// points object's owner and shield, answers the multitool with its
// capture time only while the local team may take it, and asks for the
// capture when the multitool is done. A base's shield follows the points.
struct PointSession {
  bool refused = false;
  bool known = true;  // the points object is here
  int32_t owner = 0;
  bool blocked = false;
  bool mayCapture = false;
  int32_t shield = 1;
  std::vector<std::string> log;
};
PointSession* s_points = nullptr;

TEST_F(Periphery, ACapturePointFollowsThePointsObjectAndAsksForCaptures) {
  console::test::RunOnEe([this] {
    PointSession points;
    s_points = &points;
    game::TeamGame hooks = kSession;
    hooks.registerAssaultPoint = [](uint16_t id, vrk::Creature*) {
      s_points->log.push_back("point " + std::to_string(id));
      return !s_points->refused;
    };
    hooks.unregisterAssaultPoint = [](uint16_t id) { s_points->log.push_back("point gone " + std::to_string(id)); };
    hooks.assaultPointState = [](uint16_t, int32_t& owner, bool& blocked) {
      owner = s_points->owner;
      blocked = s_points->blocked;
      return s_points->known;
    };
    hooks.mayCaptureAssaultPoint = [](uint16_t) { return s_points->mayCapture; };
    hooks.attemptAssaultPointCapture = [](uint16_t id) { s_points->log.push_back("capture " + std::to_string(id)); };
    hooks.assaultBaseShield = [](int32_t) { return s_points->shield; };
    hooks.registerAssaultBase = [](int32_t, vrk::Creature*) { return true; };
    game::SetTeamGame(&hooks);
    session_.networked = true;
    const tools::TuneRecord record = tools::AssaultPointRecord(4.5f);

    // Registration: refused, or a record without a capture time, kills.
    for (const bool refused : {false, true}) {
      points = PointSession{};
      points.refused = refused;
      Place(&game::AssaultPointFactory, &record);
      ClearCreatures();
      const std::vector<std::string> expected =
          refused ? std::vector<std::string>{"point 7"} : std::vector<std::string>{"point 7", "point gone 7"};
      EXPECT_EQ(points.log, expected);
    }
    points = PointSession{};
    const tools::TuneRecord timeless = tools::AssaultPointRecord(0.0f);
    Place(&game::AssaultPointFactory, &timeless);
    ClearCreatures();
    EXPECT_TRUE(points.log.empty()) << "a point that takes no time is refused before it registers";

    points = PointSession{};
    auto* point = static_cast<game::AssaultPoint*>(Place(&game::AssaultPointFactory, &record));
    EXPECT_EQ(point->GetIndex(), 7);
    EXPECT_EQ(point->GetOwnerTeam(), 0);
    EXPECT_FALSE(point->IsShielded());
    game::HackQuery hack;
    EXPECT_FALSE(Send(point, game::HackQuery::kId, &hack)) << "the local team may not capture it";
    EXPECT_EQ(hack.hackTime, 0.0f);
    points.mayCapture = true;
    EXPECT_TRUE(Send(point, game::HackQuery::kId, &hack));
    EXPECT_EQ(hack.hackTime, 4.5f);
    Send(point, game::kHackCompleteId, nullptr);
    EXPECT_EQ(points.log, (std::vector<std::string>{"point 7", "capture 7"}));
    // It follows the points object: the new owner, the shield; a points
    // object that is not here reads as no owner, shielded.
    points.owner = 1;
    points.blocked = true;
    Step(point, 0.1f);
    EXPECT_EQ(point->GetOwnerTeam(), 1);
    EXPECT_TRUE(point->IsShielded());
    game::AllegianceQuery allegiance;
    EXPECT_TRUE(Send(point, game::AllegianceQuery::kId, &allegiance));
    EXPECT_EQ(allegiance.allegiance, 0) << "team 1 holds it, the local team is 0";
    points.owner = 5;
    points.blocked = false;
    Step(point, 0.1f);
    EXPECT_EQ(point->GetOwnerTeam(), -1) << "a team that is none";
    points.known = false;
    points.owner = 0;
    Step(point, 0.1f);
    EXPECT_EQ(point->GetOwnerTeam(), -1);
    EXPECT_TRUE(point->IsShielded());
    ClearCreatures();

    // The base's shield follows the points object. The shield of the
    // class the record names stands where the base stands, collides and
    // shows its tint only while it shields, and when it returns the local
    // player inside it (not one outside) is sent the quiet death without
    // a payload; it goes with the base.
    vrk::CreatureFactory* shieldClass = loader_.Class("base_shield", tools::ClassTemplate{});
    ASSERT_NE(shieldClass, nullptr);
    const tools::TuneRecord baseRecord = tools::AssaultBaseRecord(100.0f, 0, 0, "base_shield");
    vrk::CollisionModel* box = game::TriggerVolume::BuildBoxCollideable(vrk::Vector3(1, 1, 1));
    for (const bool inside : {true, false}) {
      SCOPED_TRACE(inside ? "player inside" : "player outside");
      points = PointSession{};
      auto* base =
          static_cast<game::AssaultBase*>(Place(&game::AssaultBaseFactory, &baseRecord, nullptr, {3, 4, 0, 1}));
      EXPECT_EQ(base->GetShieldState(), 1);
      vrk::Creature* shield = base->GetShield();
      ASSERT_NE(shield, nullptr);
      EXPECT_NE(shield, base->GetOwner());
      EXPECT_EQ(shield->GetFactory(), shieldClass);
      EXPECT_EQ(shield->GetPosition().x, 3.0f);
      EXPECT_EQ(shield->GetPosition().y, 4.0f);
      EXPECT_EQ(base->GetShieldTint().GetState(), game::TeamTint::kOn);
      vrk::AddObjectCollisionWithFlags(shield, box, 0x100, 0, nullptr, 0);
      Recorder* player = Player(inside ? vrk::Vector4(3.2f, 4.0f, 0.3f, 1) : vrk::Vector4(6, 4, 0, 1));
      points.shield = 0;
      Step(base, 0.1f);
      EXPECT_EQ(base->GetShieldState(), 0);
      EXPECT_FALSE(vrk::IsObjectCollisionEnabled(shield)) << "an open base's shield does not collide";
      EXPECT_EQ(base->GetShieldTint().GetState(), game::TeamTint::kOff);
      EXPECT_EQ(player->Count(game::QuietDeath::kId), 0);
      Step(base, 0.1f);
      points.shield = 1;
      Step(base, 0.1f);
      EXPECT_TRUE(vrk::IsObjectCollisionEnabled(shield));
      EXPECT_EQ(player->Count(game::QuietDeath::kId), inside ? 1 : 0);
      if (inside && !player->heard.empty()) EXPECT_EQ(player->heard.back().type, -1) << "no payload";
      Step(base, 0.1f);
      EXPECT_EQ(player->Count(game::QuietDeath::kId), inside ? 1 : 0) << "only when the shield returns";
      vrk::RemoveObjectCollision(shield);
      vrk::KillCreature(base->GetOwner());
      vrk::ProcessKillList();
      vrk::ProcessKillList();
      EXPECT_NE(shield->GetStateWord() & vrk::Creature::kUnbirthed, 0u) << "the shield goes with its base";
      ClearCreatures();
    }
    vrk::DeleteCollisionModel(box);
    // A record without a shield class, or an older one that ends before
    // it, makes no shield; one that ends before the team is refused.
    tools::TuneRecord bare = tools::AssaultBaseRecord(100.0f, 0, 0);
    auto* base = static_cast<game::AssaultBase*>(Place(&game::AssaultBaseFactory, &bare));
    EXPECT_EQ(base->GetShield(), nullptr);
    ClearCreatures();
    tools::TuneRecord older = tools::AssaultBaseRecord(100.0f, 0, 0);
    older.data.resize(12);
    base = static_cast<game::AssaultBase*>(Place(&game::AssaultBaseFactory, &older));
    vrk::ProcessKillList();
    EXPECT_EQ(base->GetOwner()->GetStateWord() & vrk::Creature::kUnbirthed, 0u);
    EXPECT_EQ(base->GetShield(), nullptr);
    EXPECT_EQ(base->GetShieldState(), 1);
    ClearCreatures();
    tools::TuneRecord cut = tools::AssaultBaseRecord(100.0f, 0, 0);
    cut.data.resize(8);
    vrk::Creature* refused = Place(&game::AssaultBaseFactory, &cut)->GetOwner();
    vrk::ProcessKillList();
    EXPECT_NE(refused->GetStateWord() & vrk::Creature::kUnbirthed, 0u) << "a record that ends before the team";
    ClearCreatures();

    // Outside a network game nothing registers and the multitool finds
    // nothing to do.
    session_.networked = false;
    points = PointSession{};
    points.mayCapture = true;
    point = static_cast<game::AssaultPoint*>(Place(&game::AssaultPointFactory, &record));
    EXPECT_FALSE(Send(point, game::HackQuery::kId, &hack));
    Send(point, game::kHackCompleteId, nullptr);
    ClearCreatures();
    EXPECT_TRUE(points.log.empty());
    game::SetTeamGame(&kSession);
    s_points = nullptr;
  });
}

// ---- objectives' use prompts ----

// What an object answers to the use-prompt query: whether it answered, and
// the prompt it filled in (every limit -1 when it did not).
struct PromptAnswer {
  bool answered = false;
  game::UsePrompt prompt;
};
PromptAnswer AskPrompt(vrk::Behavior* b) {
  PromptAnswer out;
  out.prompt.Reset();
  game::UseInformationQuery query;
  query.prompt = console::Ptr32<void>(&out.prompt);
  out.answered = b->GetOwner()->SendMessage(vrk::CreatureMessage(game::UseInformationQuery::kId, 0, &query));
  return out;
}

// The assault base shows its prompt with its health fraction (in the
// prompt's third slot) while it stands, on its master after a hit and on
// another station as its object says; a destroyed base answers nothing.
// A capture point and a demolition base always answer; the bomb only while
// it waits to be taken (at home, state 1, or dropped, state 3).
TEST_F(Periphery, ObjectivesAnswerTheUsePromptWithTheirTextAndTheBaseItsHealth) {
  console::test::RunOnEe([this] {
    AssaultSession assault;
    s_assault = &assault;
    game::TeamGame hooks = kSession;
    hooks.registerAssaultBase = [](int32_t, vrk::Creature*) { return true; };
    hooks.registerAssaultPoint = [](uint16_t, vrk::Creature*) { return true; };
    hooks.assaultPointState = [](uint16_t, int32_t& owner, bool& blocked) {
      owner = 0;
      blocked = false;
      return true;
    };
    hooks.assaultBaseHealth = [](int32_t) { return s_assault->pct; };
    hooks.assaultBaseMastered = [](int32_t) { return s_assault->mastered; };
    game::SetTeamGame(&hooks);
    const tools::TuneRecord baseRecord = tools::AssaultBaseRecord(250.0f, 1, 0, "", "use_base");
    const tools::TuneRecord pointRecord = tools::AssaultPointRecord(2.0f, "use_point");
    tools::TeamBaseDefinition def;
    def.radius = 2.5f;
    def.team = 1;
    def.effects[0] = "red_fx";
    def.promptText = "use_target";
    const tools::TuneRecord targetRecord = tools::TeamBaseRecord(def);
    def.promptText = "use_bomb";
    const tools::TuneRecord bombRecord = tools::TeamBaseRecord(def);

    struct Row {
      const char* what;
      bool networked;
      bool mastered;
      int32_t pct;        // the base object's percentage
      float hit;          // the master's hit (0xA0003) before the query
      bool answered;
      float fraction;     // the third slot
    };
    const Row baseRows[] = {
        {"offline, full", false, true, -1, 0.0f, true, 1.0f},
        {"master, full", true, true, 100, 0.0f, true, 1.0f},
        {"master, after a hit", true, true, 100, 100.0f, true, 0.6f},
        {"master, destroyed", true, true, 100, 250.0f, false, -1.0f},
        {"duplica at 40 %", true, false, 40, 0.0f, true, 0.4f},
        {"duplica at 0 %", true, false, 0, 0.0f, false, -1.0f},
    };
    for (const Row& row : baseRows) {
      SCOPED_TRACE(row.what);
      session_ = Session{};
      session_.networked = row.networked;
      assault = AssaultSession{};
      assault.mastered = row.mastered;
      assault.pct = 100;
      auto* base = static_cast<game::AssaultBase*>(Place(&game::AssaultBaseFactory, &baseRecord));
      // The duplica follows its object on its next pass.
      assault.pct = row.pct;
      Step(base, 0.1f);
      if (row.hit > 0.0f) {
        game::AssaultBaseHit hit;
        hit.amount = row.hit;
        Send(base, game::AssaultBaseHit::kId, &hit);
      }
      const PromptAnswer got = AskPrompt(base);
      EXPECT_EQ(got.answered, row.answered);
      EXPECT_EQ(got.prompt.text, row.answered ? vrk::Symbol("use_base") : vrk::Symbol());
      EXPECT_FLOAT_EQ(got.prompt.range, row.fraction);
      EXPECT_EQ(got.prompt.button, -1);
      ClearCreatures();
    }

    const struct {
      const char* what;
      vrk::BehaviorFactory place;
      const tools::TuneRecord* record;
      int32_t bombState;
      bool answered;
      const char* text;
    } rows[] = {
        {"capture point", &game::AssaultPointFactory, &pointRecord, -1, true, "use_point"},
        {"demolition base", &game::DemolitionBaseFactory, &targetRecord, -1, true, "use_target"},
        {"demolition base, bomb planted", &game::DemolitionBaseFactory, &targetRecord, 4, true, "use_target"},
        {"bomb, no bomb", &game::BombAvatarFactory, &bombRecord, -1, false, nullptr},
        {"bomb at home", &game::BombAvatarFactory, &bombRecord, 1, true, "use_bomb"},
        {"bomb carried", &game::BombAvatarFactory, &bombRecord, 2, false, nullptr},
        {"bomb dropped", &game::BombAvatarFactory, &bombRecord, 3, true, "use_bomb"},
        {"bomb planted", &game::BombAvatarFactory, &bombRecord, 4, false, nullptr},
        {"bomb gone off", &game::BombAvatarFactory, &bombRecord, 5, false, nullptr},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(row.what);
      session_ = Session{};
      session_.networked = true;
      session_.bombState = row.bombState;
      vrk::Behavior* b = Place(row.place, row.record);
      const PromptAnswer got = AskPrompt(b);
      EXPECT_EQ(got.answered, row.answered);
      EXPECT_EQ(got.prompt.text, row.text != nullptr ? vrk::Symbol(row.text) : vrk::Symbol());
      ClearCreatures();
    }
    game::SetTeamGame(&kSession);
    s_assault = nullptr;
  });
}

// The prompt's text id ends the three records. An older record that ends
// before it (with its names after it, as the writer lays them out) still
// reads, without a prompt; one that ends inside the prompt's slot, or whose
// prompt lies outside its data, is refused and its creature killed.
TEST_F(Periphery, ObjectiveRecordsReadWithOrWithoutAPromptAndRefuseACutOne) {
  console::test::RunOnEe([this] {
    // The layouts of the writers before the prompt.
    tools::TuneBlockBuilder oldBase;
    {
      const uint32_t at = oldBase.Reserve(16);
      oldBase.PutF32(at, 100.0f);
      oldBase.PutName(at + 12, "x");  // its name begins where the prompt would be
    }
    tools::TuneBlockBuilder oldTeam;
    {
      const uint32_t at = oldTeam.Reserve(36);
      oldTeam.PutF32(at, 2.5f);
      oldTeam.PutName(at + 32, "grey_fx");
    }
    tools::TuneRecord oldPoint = tools::AssaultPointRecord(2.0f);
    oldPoint.data.resize(4);
    auto cut = [](tools::TuneRecord r, size_t size) {
      r.data.resize(size);
      return r;
    };
    auto outside = [](tools::TuneRecord r, size_t slot) {
      // The prompt's pointer made plain and aimed far past the data.
      r.relocations.erase(std::remove_if(r.relocations.begin(), r.relocations.end(),
                                         [&](const tools::TuneRelocation& x) { return x.slot == slot; }),
                          r.relocations.end());
      const uint32_t far = 0x00100000;
      std::memcpy(&r.data[slot], &far, 4);
      return r;
    };
    tools::TeamBaseDefinition def;
    def.radius = 2.5f;
    def.promptText = "use_target";
    const struct {
      const char* what;
      vrk::BehaviorFactory place;
      tools::TuneRecord record;
      bool kept;
      const char* text;
    } rows[] = {
        {"base", &game::AssaultBaseFactory, tools::AssaultBaseRecord(100.0f, 0, 0, "", "use_base"), true, "use_base"},
        {"base, 16 bytes", &game::AssaultBaseFactory, oldBase.Record(), true, nullptr},
        {"base, 12 bytes", &game::AssaultBaseFactory, cut(tools::AssaultBaseRecord(100.0f, 0, 0), 12), true, nullptr},
        {"base, cut in the prompt", &game::AssaultBaseFactory, cut(tools::AssaultBaseRecord(100.0f, 0, 0), 18), false,
         nullptr},
        {"base, cut in the shield", &game::AssaultBaseFactory, cut(tools::AssaultBaseRecord(100.0f, 0, 0), 14), false,
         nullptr},
        {"base, prompt outside", &game::AssaultBaseFactory,
         outside(tools::AssaultBaseRecord(100.0f, 0, 0, "", "use_base"), 16), false, nullptr},
        {"point", &game::AssaultPointFactory, tools::AssaultPointRecord(2.0f, "use_point"), true, "use_point"},
        {"point, 4 bytes", &game::AssaultPointFactory, oldPoint, true, nullptr},
        {"point, cut", &game::AssaultPointFactory, cut(tools::AssaultPointRecord(2.0f), 6), false, nullptr},
        {"point, prompt outside", &game::AssaultPointFactory, outside(tools::AssaultPointRecord(2.0f, "use_point"), 4),
         false, nullptr},
        {"target", &game::DemolitionBaseFactory, tools::TeamBaseRecord(def), true, "use_target"},
        {"target, 36 bytes", &game::DemolitionBaseFactory, oldTeam.Record(), true, nullptr},
        {"bomb, 36 bytes", &game::BombAvatarFactory, oldTeam.Record(), true, nullptr},
    };
    session_ = Session{};
    session_.bombState = 1;
    for (const auto& row : rows) {
      SCOPED_TRACE(row.what);
      vrk::Behavior* b = Place(row.place, &row.record);
      // A refused behaviour goes with the kill: only its creature is read after.
      vrk::Creature* owner = b->GetOwner();
      vrk::ProcessKillList();
      const bool kept = (owner->GetStateWord() & vrk::Creature::kUnbirthed) == 0;
      EXPECT_EQ(kept, row.kept);
      if (kept) {
        const game::UsePrompt* prompt = nullptr;
        if (auto* base = dynamic_cast<game::AssaultBase*>(b)) prompt = &base->GetPrompt();
        if (auto* point = dynamic_cast<game::AssaultPoint*>(b)) prompt = &point->GetPrompt();
        if (auto* target = dynamic_cast<game::DemolitionBase*>(b)) prompt = &target->GetPrompt();
        if (auto* bomb = dynamic_cast<game::BombAvatar*>(b)) prompt = &bomb->GetPrompt();
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->text, row.text != nullptr ? vrk::Symbol(row.text) : vrk::Symbol());
      }
      ClearCreatures();
    }
    // The team base's reader refuses the same cut.
    tools::TuneRecord cutTeam = tools::TeamBaseRecord(tools::TeamBaseDefinition{2.5f});
    cutTeam.data.resize(38);
    const vrk::RefPtr<vrk::TuneData> loaded = gametest::LoadRecord(cutTeam);
    EXPECT_EQ(game::CheckTeamBaseRecord(loaded->GetData(), vrk::RecordExtent(loaded.Get())), nullptr);
  });
}

// An objective record whose radius is not a positive number or whose team
// is neither 0 nor 1 is refused, said why: a team base or a demolition
// base of it is killed before it takes a team's place (in a session as
// offline), and a flag's or the bomb's avatar of it asks nobody to pick it
// up, even standing on it.
TEST_F(Periphery, ObjectiveRecordsOutOfRangeAreRefused) {
  console::test::RunOnEe([this] {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
      float radius;
      int32_t team;
      bool refused;
    } rows[] = {
        {2.5f, 0, false}, {2.5f, 1, false}, {1e-3f, 1, false}, {2.5f, 2, true}, {2.5f, -1, true},
        {2.5f, 0x100, true}, {0.0f, 0, true}, {-3.0f, 1, true}, {-0.0f, 0, true}, {nan, 0, true}, {inf, 0, true},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE("radius " + std::to_string(row.radius) + " team " + std::to_string(row.team));
      tools::TeamBaseDefinition def;
      def.radius = row.radius;
      def.team = row.team;
      const tools::TuneRecord record = tools::TeamBaseRecord(def);
      const vrk::RefPtr<vrk::TuneData> loaded = gametest::LoadRecord(record);
      const uint32_t errors = vrk::ErrorReportCount();
      EXPECT_EQ(game::CheckTeamBaseRecord(loaded->GetData(), vrk::RecordExtent(loaded.Get())) == nullptr, row.refused);
      EXPECT_EQ(vrk::ErrorReportCount() - errors, row.refused ? 1u : 0u) << "said once";
      for (const bool networked : {false, true}) {
        for (const vrk::BehaviorFactory place : {&game::TeamBaseFactory, &game::DemolitionBaseFactory}) {
          session_ = Session{};
          session_.networked = networked;
          vrk::Creature* owner = Place(place, &record)->GetOwner();
          vrk::ProcessKillList();
          EXPECT_EQ((owner->GetStateWord() & vrk::Creature::kUnbirthed) != 0, row.refused) << networked;
          EXPECT_EQ(session_.bomb.empty(), !networked || place != &game::DemolitionBaseFactory || row.refused)
              << "no target registered for a refused record";
          ClearCreatures();
        }
      }
      // The local player at the avatar's very place.
      for (const vrk::BehaviorFactory avatar : {&game::CtfFlagFactory, &game::BombAvatarFactory}) {
        session_ = Session{};
        session_.networked = true;
        Recorder* player = Player({0, 0, 0, 1});
        Step(Place(avatar, &record), 0.1f);
        EXPECT_EQ(player->Count(game::FlagPickupRequest::kId) + player->Count(game::kBombPickupRequestId),
                  row.refused ? 0 : 1);
        ClearCreatures();
      }
    }
  });
}

// A flag's, the hunter token's or the bomb's avatar asks the local player
// to pick it up only strictly inside its radius, and only in a network
// game.
TEST_F(Periphery, CarriedObjectivesAskForAPickupOnlyStrictlyInsideTheirRadius) {
  console::test::RunOnEe([this] {
    tools::TeamBaseDefinition def;
    def.radius = 2.5f;
    const tools::TuneRecord record = tools::TeamBaseRecord(def);
    struct Case {
      const char* what;
      vrk::BehaviorFactory avatar;
      uint32_t asked;
      bool networked;
      vrk::Vector4 player;
      int heard;
    };
    const Case cases[] = {
        {"flag, inside", &game::CtfFlagFactory, game::FlagPickupRequest::kId, true, {0, 2.4f, 0, 1}, 1},
        {"flag, exactly at the radius", &game::CtfFlagFactory, game::FlagPickupRequest::kId, true, {2.5f, 0, 0, 1}, 0},
        {"flag, offline", &game::CtfFlagFactory, game::FlagPickupRequest::kId, false, {0, 1, 0, 1}, 0},
        {"token, inside", &game::HunterTokenFactory, game::kHunterTokenPickupRequestId, true, {1, 1, 1, 1}, 1},
        {"token, outside", &game::HunterTokenFactory, game::kHunterTokenPickupRequestId, true, {0, 0, 3, 1}, 0},
        {"bomb, inside", &game::BombAvatarFactory, game::kBombPickupRequestId, true, {0, 0, 2.4f, 1}, 1},
        {"bomb, outside", &game::BombAvatarFactory, game::kBombPickupRequestId, true, {2, 2, 0, 1}, 0},
        {"bomb, offline", &game::BombAvatarFactory, game::kBombPickupRequestId, false, {0, 1, 0, 1}, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      session_ = Session{};
      session_.networked = c.networked;
      Recorder* player = Player(c.player);
      vrk::Behavior* avatar = Place(c.avatar, &record);
      Step(avatar, 0.1f);
      EXPECT_EQ(player->Count(c.asked), c.heard);
      if (c.heard > 0 && c.asked == game::FlagPickupRequest::kId) {
        EXPECT_EQ(player->heard.back().type, 0) << "the flag's team";
      }
      ClearCreatures();
    }
  });
}

TEST_F(Periphery, ATeamBaseShowsItsIconAndAnswersAllegianceOnlyAsTheSessionSays) {
  console::test::RunOnEe([this] {
    tools::TeamBaseDefinition def;
    def.radius = 3.0f;
    def.team = 1;
    const tools::TuneRecord record = tools::TeamBaseRecord(def);
    struct Case {
      const char* what;
      bool networked;
      int32_t localTeam;
      int32_t gameType;
      int32_t carried;
      int32_t icon;  // after a step
      bool alive;
      int32_t allegiance;  // -1: not handled
    };
    const Case cases[] = {
        {"offline: a decoration", false, 0, 2, -1, game::TeamBase::kMapIcon, true, -1},
        {"own base", true, 1, 2, -1, game::TeamBase::kMapIcon, true, 1},
        {"own base, enemy flag carried", true, 1, 7, 0, game::TeamBase::kMapIconCarrying, true, 1},
        {"enemy base: no icon", true, 0, 2, -1, -1, true, 0},
        {"deathmatch kills the base", true, 1, 1, -1, -1, false, -1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      session_ = Session{};
      session_.networked = c.networked;
      session_.localTeam = c.localTeam;
      session_.gameType = c.gameType;
      session_.carriedFlag = c.carried;
      vrk::Behavior* base = Place(&game::TeamBaseFactory, &record);
      vrk::Creature* owner = base->GetOwner();
      vrk::ProcessKillList();
      if (!c.alive) {
        EXPECT_EQ(MapManager::Get()->GetMapIconType(owner), -1);
        ClearCreatures();
        continue;
      }
      Step(base, 0.1f);
      EXPECT_EQ(MapManager::Get()->GetMapIconType(owner), c.icon);
      game::AllegianceQuery query;
      EXPECT_EQ(Send(base, game::AllegianceQuery::kId, &query), c.allegiance >= 0);
      if (c.allegiance >= 0) {
        EXPECT_EQ(query.allegiance, c.allegiance);
      }
      ClearCreatures();
    }
  });
}

// ---- accessory ----

TEST_F(Periphery, AnAccessoryIsFreeAndSolidUntilHeldAndAgainWhenLetGo) {
  console::test::RunOnEe([this] {
    vrk::Behavior* item = Place(&game::AccessoryFactory, nullptr);
    vrk::Creature* owner = item->GetOwner();
    vrk::CollisionModel* model = game::TriggerVolume::BuildBoxCollideable(vrk::Vector3(1, 1, 1));
    vrk::AddObjectCollisionWithFlags(owner, model, 0x100, 0, nullptr, 0);
    Recorder* holder = Player({0, 0, 0, 1});
    struct Step {
      const char* what;
      uint32_t id;
      uint8_t held;
      uint8_t free;
      bool solid;
    };
    const Step steps[] = {
        {"picked up", game::Hold::kId, 1, 0, false},
        {"dropped", game::Hold::kId, 0, 1, true},
        {"picked up again", game::Hold::kId, 1, 0, false},
        {"everything goes", vrk::kMsgDestroyingAll, 0, 1, true},
    };
    for (const Step& st : steps) {
      SCOPED_TRACE(st.what);
      game::Hold hold;
      hold.held = st.held;
      hold.holder = holder->GetOwner();
      EXPECT_TRUE(Send(item, st.id, st.id == game::Hold::kId ? &hold : nullptr));
      game::FreeQuery query;
      EXPECT_TRUE(Send(item, game::FreeQuery::kId, &query));
      EXPECT_EQ(query.free, st.free);
      EXPECT_EQ(vrk::IsObjectCollisionEnabled(owner), st.solid);
    }
    game::ItemKindQuery kind;
    EXPECT_TRUE(Send(item, game::ItemKindQuery::kId, &kind));
    EXPECT_EQ(kind.kind, 9);
    float step = 0.25f;
    ++frame_;
    EXPECT_TRUE(Send(item, vrk::kMsgProcess, &step));
    EXPECT_EQ(step, 0.0f) << "later receivers of the step see no time";
    vrk::RemoveObjectCollision(owner);
    vrk::DeleteCollisionModel(model);
  });
}

// ---- gun ----

TEST_F(Periphery, AGunTakesItsStatesAnswersForItsWeaponAndCollidesOnlyWhenFree) {
  console::test::RunOnEe([this] {
    const tools::TuneRecord record = tools::GunWeaponRecord(3, 5, "slug");
    auto* gun = static_cast<game::Gun*>(Place(&game::GunFactory, nullptr, &record));
    vrk::Creature* owner = gun->GetOwner();
    EXPECT_EQ(gun->GetState(), game::GunModel::kDropped) << "a new gun lies on the ground";
    struct Step {
      int32_t state;
      uint8_t silent;
      bool falling;
    };
    for (const Step& s : {Step{1, 0, false}, Step{0, 1, false}, Step{7, 0, false}, Step{4, 0, true}}) {
      SCOPED_TRACE(s.state);
      game::SetGunState set;
      set.state = s.state;
      set.silent = s.silent;
      EXPECT_TRUE(Send(gun, game::SetGunState::kId, &set));
      game::GunStateQuery query;
      EXPECT_TRUE(Send(gun, game::GunStateQuery::kId, &query));
      EXPECT_EQ(query.state, s.state) << "every state is stored";
      EXPECT_EQ(gun->IsFalling(), s.falling);
    }

    game::ItemKindQuery kind;
    game::MuzzleNodeQuery node;
    game::WeaponRecordQuery weapon;
    game::BlastRadiusQuery blast;
    blast.blastRadius = blast.outerRadius = -1.0f;
    EXPECT_TRUE(Send(gun, game::ItemKindQuery::kId, &kind));
    EXPECT_TRUE(Send(gun, game::MuzzleNodeQuery::kId, &node));
    EXPECT_TRUE(Send(gun, game::WeaponRecordQuery::kId, &weapon));
    EXPECT_TRUE(Send(gun, game::BlastRadiusQuery::kId, &blast));
    EXPECT_EQ(kind.kind, 10);
    EXPECT_EQ(node.node, 3);
    EXPECT_EQ(weapon.weaponRecord.raw(), console::ToAddr(records_.back()->GetData()));
    EXPECT_EQ(blast.blastRadius, 0.0f) << "a projectile of neither kind 2 nor 3 has no blast";
    EXPECT_EQ(blast.outerRadius, 0.0f);

    vrk::CollisionModel* model = game::TriggerVolume::BuildBoxCollideable(vrk::Vector3(1, 1, 1));
    vrk::AddObjectCollisionWithFlags(owner, model, 0x100, 0, nullptr, 0);
    Recorder* holder = Player({0, 0, 0, 1});
    game::Hold hold;
    hold.held = 1;
    hold.holder = holder->GetOwner();
    EXPECT_TRUE(Send(gun, game::Hold::kId, &hold));
    EXPECT_FALSE(vrk::IsObjectCollisionEnabled(owner));
    game::FreeQuery free;
    EXPECT_TRUE(Send(gun, game::FreeQuery::kId, &free));
    EXPECT_EQ(free.free, 0);
    EXPECT_TRUE(Send(gun, vrk::kMsgDestroyingAll, nullptr));
    EXPECT_TRUE(vrk::IsObjectCollisionEnabled(owner)) << "released, it collides again";
    EXPECT_TRUE(Send(gun, game::FreeQuery::kId, &free));
    EXPECT_EQ(free.free, 1);
    vrk::RemoveObjectCollision(owner);
    vrk::DeleteCollisionModel(model);
  });
}

TEST_F(Periphery, AGunRefusesAWeaponRecordShorterThanItReads) {
  console::test::RunOnEe([this] {
    const tools::TuneRecord shortRecord = tools::EnemyBarrierRecord(1.0f, 2.0f);
    auto* gun = static_cast<game::Gun*>(Place(&game::GunFactory, nullptr, &shortRecord));
    game::MuzzleNodeQuery node;
    game::WeaponRecordQuery weapon;
    EXPECT_TRUE(Send(gun, game::MuzzleNodeQuery::kId, &node));
    EXPECT_TRUE(Send(gun, game::WeaponRecordQuery::kId, &weapon));
    EXPECT_EQ(node.node, -1);
    EXPECT_EQ(weapon.weaponRecord.raw(), 0u);
  });
}

}  // namespace
