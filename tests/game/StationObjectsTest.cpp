// Supply stations, ladders and fences, barbed wire and the electric fence,
// and the trigger and no-deploy volumes: each placed on a creature built
// from the writers' records, with a stand-in user that notes the messages
// it gets and answers them as a test says.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "collision/Collideable.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionSystem.h"
#include "foundation/Matrix.h"
#include "game/core/GameCreatureList.h"
#include "game/core/GameDatabases.h"
#include "game/objects/BarbedWire.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageDummy.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/ContactReport.h"
#include "game/objects/GameMessages.h"
#include "game/objects/Stations.h"
#include "game/objects/TriggerVolumes.h"
#include "game/objects/UsableObjects.h"
#include "tools/ObjectTuneWriter.h"
#include "tests/world/TestSounds.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace {

// ---- sounds that note their start ----

std::vector<std::string>& Started() { return testsupport::NotedSounds(); }
using NoteSound = testsupport::NotedSound;

// ---- the stand-in user ----

struct Received {
  uint32_t id = 0;
  int32_t type = 0;  // ammunition or damage type
  float amount = 0.0f;
  uint8_t announce = 0, markSeen = 0;
  vrk::Vector4 vector;
};

struct UserScript {
  std::vector<Received> received;
  std::vector<int32_t> takesAmmo;  // types it takes
  bool heals = false;
  bool raisesEnergy = false;
};
UserScript* s_user = nullptr;

class UserBehavior : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (s_user == nullptr) return false;
    Received r;
    r.id = m.GetId();
    switch (r.id) {
      case game::GiveAmmunition::kId: {
        auto* p = m.Payload<game::GiveAmmunition>();
        r.type = p->ammunitionType;
        r.amount = static_cast<float>(p->amount);
        r.announce = p->announce;
        r.markSeen = p->markSeen;
        for (int32_t t : s_user->takesAmmo) p->taken |= t == p->ammunitionType ? 1 : 0;
        break;
      }
      case game::Heal::kId:
        r.amount = m.Payload<game::Heal>()->amount;
        m.Payload<game::Heal>()->healed = s_user->heals ? 1 : 0;
        break;
      case game::AddBioEnergy::kId:
        r.amount = m.Payload<game::AddBioEnergy>()->amount;
        m.Payload<game::AddBioEnergy>()->raised = s_user->raisesEnergy ? 1 : 0;
        break;
      case game::DamageInfo::kId:
        r.type = m.Payload<game::DamageInfo>()->type;
        r.amount = m.Payload<game::DamageInfo>()->amount;
        break;
      case game::DisplacementPush::kId:
        r.vector = m.Payload<game::DisplacementPush>()->displacement;
        break;
      default:
        return false;
    }
    s_user->received.push_back(r);
    return true;
  }
};
vrk::Behavior* UserFactory(vrk::Creature*) { return new UserBehavior; }

void CopyAmmoTypes(vrk::Creature*, vrk::Array<int32_t>& types) {
  for (int32_t t : {2, 5, 103}) types.Add(t);
}

int Count(const std::vector<Received>& r, uint32_t id) {
  int n = 0;
  for (const Received& x : r) n += x.id == id ? 1 : 0;
  return n;
}

class StationObjects : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    console::test::RunOnEe([this] {
      vrk::CreateSoundManager();
      for (const char* name : {"st_hum", "st_busy", "st_ready", "st_used", "st_nothing", "fence_shock", "fence_hum", "fence_spark"})
        sounds_.emplace_back(new NoteSound(name));
      MapManager::Create();
      CreateGameCreatureList();
    });
    Started().clear();
    s_user = &user_;
  }
  void Clear() override {
    s_user = nullptr;
    game::InstallAmmoTableCopier(nullptr);
    if (player_ != nullptr) vrk::RemovePlayerCreature(player_);
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
    DestroyGameCreatureList();
    MapManager::Destroy();
    sounds_.clear();
    vrk::DestroySoundManager();
    records_.clear();
  }

  // A creature whose main behaviour the factory makes, with a class data
  // record and placement parameters (either may be absent).
  vrk::Behavior* Place(vrk::BehaviorFactory factory, const tools::TuneRecord* classData,
                       const tools::TuneRecord* parameters = nullptr, const vrk::Vector4& at = {0, 0, 0, 1},
                       const vrk::Vector4& angles = {0, 0, 0, 0}) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("placed");
    setup.position = at;
    setup.orientation = angles;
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
  // The stand-in user, entered as the local player.
  vrk::Creature* User() {
    if (player_ == nullptr) {
      player_ = Place(&UserFactory, nullptr, nullptr, {50, 0, 0, 1})->GetOwner();
      vrk::AddPlayerCreature(player_);
    }
    return player_;
  }
  // Killed and taken out of the world: its behaviours shut down.
  static void Remove(vrk::Creature* creature) {
    vrk::KillCreature(creature);
    vrk::ProcessKillList();
  }
  static bool Send(vrk::Behavior* b, uint32_t id, void* payload) {
    return b->GetOwner()->SendMessage(vrk::CreatureMessage(id, 0, payload));
  }
  // A new frame: a creature is processed once a frame.
  void Step(vrk::Behavior* b, float dt) {
    ++frame_;
    float step = dt;
    Send(b, vrk::kMsgProcess, &step);
  }
  bool Use(vrk::Behavior* station, uint8_t query = 0) {
    game::UseRequest request;
    request.user = User();
    request.query = query;
    return Send(station, game::UseRequest::kId, &request);
  }
  static tools::StationTuneDefinition Tune() {
    return {"use_station", "st_hum", 2.0f, "st_busy", "st_ready", "st_used", "st_nothing"};
  }

  UserScript user_;
  vrk::Creature* player_ = nullptr;
  std::vector<vrk::RefPtr<NoteSound>> sounds_;
  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
};

// ---- stations ----

TEST_F(StationObjects, AnAmmunitionStationOffersEveryCarriedTypeAndCoolsDownOnlyWhenItGaveSome) {
  console::test::RunOnEe([this] {
    game::InstallAmmoTableCopier(&CopyAmmoTypes);
    const tools::TuneRecord tune = tools::StationTuneRecord(Tune());
    struct Case {
      std::vector<int32_t> takes;
      const char* sound;
      float cooldown;
    };
    for (const Case& c : {Case{{}, "st_nothing", 0.0f}, Case{{5}, "st_used", 2.0f}}) {
      SCOPED_TRACE(c.sound);
      user_ = UserScript{};
      user_.takesAmmo = c.takes;
      Started().clear();
      auto* station = static_cast<game::Station*>(Place(&game::AmmoStationFactory, &tune));
      EXPECT_EQ(Started(), std::vector<std::string>{"st_hum"}) << "the ambient sound starts with the station";
      EXPECT_EQ(MapManager::Get()->GetMapIconType(station->GetOwner()), game::AmmoStation::kMapIcon);
      Started().clear();
      EXPECT_TRUE(Use(station));
      ASSERT_EQ(user_.received.size(), 3u);
      const int32_t types[] = {2, 5, 103};
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(user_.received[i].id, game::GiveAmmunition::kId);
        EXPECT_EQ(user_.received[i].type, types[i]);
        EXPECT_EQ(user_.received[i].amount, 1000000.0f);
        EXPECT_EQ(user_.received[i].announce + user_.received[i].markSeen, 0);
      }
      EXPECT_EQ(Started(), std::vector<std::string>{c.sound});
      EXPECT_EQ(station->GetCooldown(), c.cooldown);
      vrk::Creature* owner = station->GetOwner();
      Started().clear();
      vrk::DestroyAllCreatures();
      vrk::DeletePendingCreatures();
      player_ = nullptr;
      EXPECT_EQ(MapManager::Get()->GetMapIconType(owner), -1) << "shutdown removes the icon";
      EXPECT_EQ(Started(), std::vector<std::string>{"stop st_hum"}) << "the looping sound does not outlive the station";
    }
  });
}

TEST_F(StationObjects, UsesDuringTheCooldownGiveNothingAndItsEndSoundsOnce) {
  console::test::RunOnEe([this] {
    game::InstallAmmoTableCopier(&CopyAmmoTypes);
    user_.takesAmmo = {2};
    const tools::TuneRecord tune = tools::StationTuneRecord(Tune());
    auto* station = static_cast<game::Station*>(Place(&game::AmmoStationFactory, &tune));
    EXPECT_TRUE(Use(station));
    Started().clear();
    user_.received.clear();
    EXPECT_TRUE(Use(station));
    EXPECT_TRUE(user_.received.empty());
    EXPECT_TRUE(Use(station, 1)) << "a query is answered";
    EXPECT_EQ(Started(), std::vector<std::string>{"st_busy"}) << "the query form plays nothing";
    Started().clear();
    for (int i = 0; i < 5; ++i) Step(station, 0.5f);
    EXPECT_EQ(Started(), std::vector<std::string>{"st_ready"});
    EXPECT_EQ(station->GetCooldown(), 0.0f);
    EXPECT_TRUE(Use(station, 1));
    EXPECT_TRUE(user_.received.empty()) << "a use request with the query byte set is ignored";
  });
}

TEST_F(StationObjects, AHealthStationServesWhenEitherMessageIsTaken) {
  console::test::RunOnEe([this] {
    const tools::TuneRecord tune = tools::StationTuneRecord(Tune());
    struct Case {
      bool heals, raises;
      const char* sound;
    };
    for (const Case& c : {Case{false, false, "st_nothing"}, Case{true, false, "st_used"}, Case{false, true, "st_used"}}) {
      SCOPED_TRACE(c.sound);
      user_ = UserScript{};
      user_.heals = c.heals;
      user_.raisesEnergy = c.raises;
      auto* station = static_cast<game::Station*>(Place(&game::HealthStationFactory, &tune));
      EXPECT_EQ(MapManager::Get()->GetMapIconType(station->GetOwner()), game::HealthStation::kMapIcon);
      Started().clear();
      Use(station);
      ASSERT_EQ(user_.received.size(), 2u);
      EXPECT_EQ(user_.received[0].id, game::Heal::kId);
      EXPECT_EQ(user_.received[1].id, game::AddBioEnergy::kId);
      EXPECT_EQ(user_.received[0].amount, 1000000.0f);
      EXPECT_EQ(user_.received[1].amount, 1000000.0f);
      EXPECT_EQ(Started(), std::vector<std::string>{c.sound});
      Remove(station->GetOwner());
    }
  });
}

TEST_F(StationObjects, StationsAndUsableObjectsAnswerThePromptAndTheUseKind) {
  console::test::RunOnEe([this] {
    const tools::TuneRecord station = tools::StationTuneRecord(Tune());
    const tools::TuneRecord ladder = tools::UsableObjectRecord("use_ladder");
    const tools::TuneRecord fence = tools::UsableObjectRecord("use_fence");
    tools::ElectricFenceDefinition live;
    live.humSound = "fence_hum";
    live.promptText = "use_live";
    const tools::TuneRecord electric = tools::ElectricFenceRecord(live);
    struct Case {
      vrk::BehaviorFactory factory;
      const tools::TuneRecord* record;
      const char* prompt;
      bool answersKind;
      int32_t kind;  // with a preset of 9
    };
    const Case cases[] = {{&game::AmmoStationFactory, &station, "use_station", false, 9},
                          {&game::LadderFactory, &ladder, "use_ladder", true, 3},
                          {&game::FenceFactory, &fence, "use_fence", true, 4},
                          {&game::ElectricFenceFactory, &electric, "use_live", true, 9}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.prompt);
      vrk::Behavior* object = Place(c.factory, c.record);
      game::UsePrompt prompt;
      prompt.button = 7;
      game::UseInformationQuery info;
      info.prompt = &prompt;
      EXPECT_TRUE(Send(object, game::UseInformationQuery::kId, &info));
      EXPECT_STREQ(prompt.text.GetText(), c.prompt);
      EXPECT_EQ(prompt.button, -1) << "the object's limits replace the asker's";
      game::UseKindQuery kind;
      kind.useKind = 9;
      EXPECT_EQ(Send(object, game::UseKindQuery::kId, &kind), c.answersKind);
      EXPECT_EQ(kind.useKind, c.kind);
    }
  });
}

TEST_F(StationObjects, RecordsThatReachPastTheirDataAreRefused) {
  console::test::RunOnEe([this] {
    // Too short for a station, a wire or a fence: the objects stay inert.
    const tools::TuneRecord shortRecord = tools::BarbedWireRecord(10.0f, 1.0f);
    auto* station = static_cast<game::Station*>(Place(&game::AmmoStationFactory, &shortRecord));
    EXPECT_FALSE(station->HasTune());
    EXPECT_TRUE(Started().empty());
    Place(&game::ElectricFenceFactory, &shortRecord);
    const tools::TuneRecord tiny = tools::UsableObjectRecord("");
    vrk::Behavior* wire = Place(&game::BarbedWireFactory, &tiny);
    EXPECT_TRUE(Use(station));
    EXPECT_TRUE(user_.received.empty());
    // A name pointing outside the record.
    tools::TuneRecord bad = tools::StationTuneRecord(Tune());
    records_.push_back(gametest::LoadRecord(bad));
    vrk::TuneData* data = records_.back().Get();
    auto* fields = reinterpret_cast<game::StationTune*>(const_cast<uint8_t*>(data->GetData()));
    fields->usedSound = console::Ptr32<const char>::FromRaw(data->GetDataAddress() + 4096);
    game::StationConfig config;
    EXPECT_FALSE(game::ReadStationTune(fields, vrk::RecordExtent(data), config));
    (void)wire;
  });
}

TEST_F(StationObjects, UsableObjectsAndWireSetTheirCollisionCategories) {
  console::test::RunOnEe([this] {
    vrk::CollisionSystem::Create();
    vrk::CollisionModel* box = game::TriggerVolume::BuildBoxCollideable(vrk::Vector3(4, 4, 4));
    const tools::TuneRecord station = tools::StationTuneRecord(Tune());
    const tools::TuneRecord prompt = tools::UsableObjectRecord("use");
    const tools::TuneRecord wire = tools::BarbedWireRecord(1.0f, 1.0f);
    struct Case {
      vrk::BehaviorFactory factory;
      const tools::TuneRecord* record;
      uint32_t category;  // without the registration bits
      bool added;         // added to the class's category, else set alone
    };
    const Case cases[] = {{&game::AmmoStationFactory, &station, 0x100000, true},
                          {&game::FenceFactory, &prompt, 0x100000, true},
                          {&game::LadderFactory, &prompt, 0x100000, false},
                          {&game::BarbedWireFactory, &wire, 0x480, false}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.category);
      vrk::CreatureSetup setup;
      setup.name = vrk::Symbol("solid");
      setup.mainBehavior = c.factory;
      setup.collisionModel = box;
      records_.push_back(gametest::LoadRecord(*c.record));
      setup.classData = records_.back()->GetData();
      setup.classDataExtent = vrk::RecordExtent(records_.back().Get());
      auto* creature = new vrk::Creature(setup);
      const vrk::CollisionInstance* primary = creature->GetFirstInstance();
      ASSERT_NE(primary, nullptr);
      const uint32_t category = primary->GetCategory() & ~3u;
      if (c.added) {
        EXPECT_EQ(category & c.category, c.category);
        EXPECT_NE(category, c.category) << "the class's own bits stay";
      } else {
        EXPECT_EQ(category, c.category);
      }
      Remove(creature);
    }
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
    delete box;
    vrk::CollisionSystem::Destroy();
  });
}

// ---- hazards ----

class Hazards : public StationObjects {
 protected:
  // A report of contacts with the creatures, each with its own vector.
  void Touch(vrk::Behavior* hazard, const std::vector<vrk::Creature*>& touching) {
    std::vector<game::ContactRecord> contacts(touching.size());
    for (size_t i = 0; i < touching.size(); ++i) {
      contacts[i].touching = touching[i];
      contacts[i].kind = 1;
      contacts[i].vector = vrk::Vector4(1.0f + i, 2.0f, 3.0f, 0.0f);
    }
    contactStore_ = contacts;
    game::ContactReport report;
    report.count = static_cast<int32_t>(contactStore_.size());
    report.contacts = contactStore_.empty() ? nullptr : contactStore_.data();
    EXPECT_TRUE(Send(hazard, game::kContactMessageId, &report));
  }
  static void Advance(float seconds) { UpdateGameCreatureList(seconds); }
  std::vector<game::ContactRecord> contactStore_;
};

TEST_F(Hazards, WireAndLiveFenceHitThePlayerOncePerIntervalAndEveryContactOfOneReport) {
  console::test::RunOnEe([this] {
    const tools::TuneRecord wire = tools::BarbedWireRecord(12.0f, 1.0f);
    tools::ElectricFenceDefinition fence;
    fence.humSound = "fence_hum";
    fence.shockDamage = 30.0f;
    fence.shockInterval = 1.0f;
    fence.shockSound = "fence_shock";
    const tools::TuneRecord live = tools::ElectricFenceRecord(fence);
    struct Case {
      vrk::BehaviorFactory factory;
      const tools::TuneRecord* record;
      int32_t type;
      float amount;
      const char* sound;
    };
    for (const Case& c : {Case{&game::BarbedWireFactory, &wire, 2, 12.0f, nullptr},
                          Case{&game::ElectricFenceFactory, &live, 5, 30.0f, "fence_shock"}}) {
      SCOPED_TRACE(c.type);
      user_ = UserScript{};
      vrk::Creature* player = User();
      vrk::Behavior* hazard = Place(c.factory, c.record);
      Started().clear();
      // Standing in it: one hit a second, contacts between are ignored.
      int hits[5] = {};
      for (int i = 0; i < 5; ++i) {
        Advance(0.5f);
        const size_t before = user_.received.size();
        Touch(hazard, {player});
        hits[i] = Count(std::vector<Received>(user_.received.begin() + before, user_.received.end()),
                        game::DamageInfo::kId);
      }
      EXPECT_EQ(std::vector<int>(hits, hits + 5), (std::vector<int>{0, 1, 0, 1, 0}));
      ASSERT_GE(user_.received.size(), 2u);
      EXPECT_EQ(user_.received[0].id, game::DamageInfo::kId);
      EXPECT_EQ(user_.received[0].type, c.type);
      EXPECT_EQ(user_.received[0].amount, c.amount);
      EXPECT_EQ(user_.received[1].id, game::DisplacementPush::kId);
      EXPECT_EQ(user_.received[1].vector.x, 1.0f) << "the push carries the contact's vector";
      EXPECT_EQ(Started().size(), c.sound ? 2u : 0u);
      // Two contacts with the player in one report: two hits in that frame.
      Advance(1.0f);
      user_.received.clear();
      Touch(hazard, {player, player});
      EXPECT_EQ(Count(user_.received, game::DamageInfo::kId), 2);
      EXPECT_EQ(user_.received[3].vector.x, 2.0f);
      Remove(hazard->GetOwner());
    }
  });
}

TEST_F(Hazards, OnlyTheLocalPlayerIsHurtAndOnlyByAContactReport) {
  console::test::RunOnEe([this] {
    const tools::TuneRecord wire = tools::BarbedWireRecord(12.0f, 0.0f);
    vrk::Behavior* hazard = Place(&game::BarbedWireFactory, &wire);
    vrk::Creature* bot = Place(&UserFactory, nullptr)->GetOwner();
    Touch(hazard, {bot});
    EXPECT_TRUE(user_.received.empty()) << "a creature other than the local player";
    User();
    Touch(hazard, {nullptr, bot});
    EXPECT_TRUE(user_.received.empty());
    // The same id carrying a bare matrix whose words would read as one
    // contact with the player, and a report with a count out of range:
    // neither hits.
    game::ContactRecord one;
    one.touching = User();
    vrk::Matrix matrix = vrk::Matrix::kIdentity;
    matrix.m[0][1] = std::bit_cast<float>(1u);
    matrix.m[0][2] = std::bit_cast<float>(console::ToAddr(&one));
    EXPECT_TRUE(Send(hazard, game::kContactMessageId, &matrix));
    game::ContactReport report;
    report.contacts = &one;
    for (int32_t count : {-1, game::ContactReport::kMaxContacts + 1}) {
      report.count = count;
      EXPECT_TRUE(Send(hazard, game::kContactMessageId, &report));
    }
    EXPECT_TRUE(user_.received.empty());
    report.count = 1;
    Send(hazard, game::kContactMessageId, &report);
    EXPECT_EQ(Count(user_.received, game::DamageInfo::kId), 1);
  });
}

TEST_F(Hazards, ALiveFenceSparksAtOnceThenEveryHalfToOneAndAHalfIntervals) {
  console::test::RunOnEe([this] {
    tools::ElectricFenceDefinition fence;
    fence.humSound = "fence_hum";
    fence.sparkInterval = 1.0f;
    fence.sparkSound = "fence_spark";
    const tools::TuneRecord live = tools::ElectricFenceRecord(fence);
    auto* f = static_cast<game::ElectricFence*>(Place(&game::ElectricFenceFactory, &live));
    EXPECT_EQ(f->GetState(), game::ElectricFence::kLive);
    EXPECT_EQ(Started(), std::vector<std::string>{"fence_hum"});
    std::vector<int> sparkSteps;
    for (int i = 0; i < 100; ++i) {
      Started().clear();
      Step(f, 0.1f);
      if (!Started().empty()) {
        EXPECT_EQ(Started(), std::vector<std::string>{"fence_spark"});
        sparkSteps.push_back(i);
      }
    }
    ASSERT_FALSE(sparkSteps.empty());
    EXPECT_EQ(sparkSteps[0], 0) << "the countdown starts at 0";
    for (size_t i = 1; i < sparkSteps.size(); ++i) {
      const int gap = sparkSteps[i] - sparkSteps[i - 1];
      EXPECT_GE(gap, 5);
      EXPECT_LE(gap, 16);
    }
  });
}

// ---- volumes ----

TEST_F(StationObjects, VolumesHoldPointsByTheirShape) {
  console::test::RunOnEe([this] {
    const float kQuarter = 1.5707964f;
    const tools::TuneRecord box = tools::VolumeShapeRecord({0, 4.0f, 2.0f, 6.0f, 0.0f});
    const tools::TuneRecord sphere = tools::VolumeShapeRecord({1, 0.0f, 0.0f, 0.0f, 3.0f});
    struct Case {
      const tools::TuneRecord* shape;
      vrk::Vector4 at, angles;
      vrk::Vector3 point;
      bool inside;
    };
    const vrk::Vector4 origin(10, 20, 30, 1), none(0, 0, 0, 0), turned(0, 0, kQuarter, 0);
    const Case cases[] = {
        {&box, origin, none, {12.0f, 20.0f, 30.0f}, true},    // on a face
        {&box, origin, none, {12.01f, 20.0f, 30.0f}, false},  // just past it
        {&box, origin, none, {10.0f, 21.0f, 33.0f}, true},    // a corner
        {&box, origin, turned, {12.0f, 20.0f, 30.0f}, false}, // turned: x is now the short side
        {&box, origin, turned, {11.0f, 22.0f, 30.0f}, true},
        {&sphere, origin, none, {13.0f, 20.0f, 30.0f}, true},
        {&sphere, origin, turned, {13.0f, 20.0f, 30.0f}, true},  // orientation is ignored
        {&sphere, origin, none, {12.2f, 22.2f, 30.0f}, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y << " turned " << c.angles.z);
      auto* volume = static_cast<game::TriggerVolume*>(Place(&game::NoDeployVolumeFactory, nullptr, c.shape, c.at, c.angles));
      EXPECT_EQ(volume->Contains(c.point), c.inside);
      Remove(volume->GetOwner());
    }
    vrk::CollisionModel* model = game::TriggerVolume::BuildBoxCollideable(vrk::Vector3(4, 2, 6));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetFaceCount(), 12);
    delete model;
    model = game::TriggerVolume::BuildSphereCollideable(3.0f);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->GetSphereCount(), 1);
    EXPECT_EQ(model->GetSpheres()[0].radius, 3.0f);
    delete model;
  });
}

TEST_F(StationObjects, TheNoDeployListHoldsTheVolumesFromRestoreToShutdown) {
  console::test::RunOnEe([this] {
    const tools::TuneRecord box = tools::VolumeShapeRecord({0, 4.0f, 4.0f, 4.0f, 0.0f});
    vrk::Behavior* a = Place(&game::NoDeployVolumeFactory, nullptr, &box, {0, 0, 0, 1});
    vrk::Behavior* b = Place(&game::NoDeployVolumeFactory, nullptr, &box, {100, 0, 0, 1});
    EXPECT_EQ(game::GetNoDeployVolumes().GetCount(), 2);
    EXPECT_TRUE(game::IsInNoDeployVolume(vrk::Vector3(101, 1, 1)));
    Remove(a->GetOwner());
    vrk::DeletePendingCreatures();
    ASSERT_EQ(game::GetNoDeployVolumes().GetCount(), 1);
    EXPECT_EQ(game::GetNoDeployVolumes()[0], b);
    EXPECT_FALSE(game::IsInNoDeployVolume(vrk::Vector3(1, 1, 1)));
    // A placement without parameters is an empty box that holds only its
    // centre.
    auto* empty = static_cast<game::TriggerVolume*>(Place(&game::NoDeployVolumeFactory, nullptr, nullptr, {0, 0, 0, 1}));
    EXPECT_TRUE(empty->Contains(vrk::Vector3(0, 0, 0)));
    EXPECT_FALSE(empty->Contains(vrk::Vector3(0.1f, 0, 0)));
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
    EXPECT_EQ(game::GetNoDeployVolumes().GetCount(), 0);
  });
}

// ---- the damage print object ----

TEST_F(StationObjects, TheDamagePrintObjectWritesALinePerMessageAndTakesHits) {
  console::test::RunOnEe([this] {
    vrk::Behavior* dummy = Place(&game::DamageDummyFactory, nullptr);
    vrk::Creature* owner = dummy->GetOwner();
    for (int group : {0, 1, 3}) EXPECT_TRUE(game::BroadcastGroups::IsMember(group, owner)) << group;
    EXPECT_FALSE(game::BroadcastGroups::IsMember(4, owner));
    testing::internal::CaptureStdout();
    game::DamageInfo byUser;
    byUser.type = game::kDamagePierce;
    byUser.amount = 12.5f;
    byUser.attacker = game::CountedHandle(User());
    EXPECT_TRUE(Send(dummy, game::DamageInfo::kId, &byUser));
    game::DamageInfo byNobody;
    byNobody.type = game::kDamageGasHazard;
    byNobody.amount = 3.0f;
    EXPECT_TRUE(Send(dummy, game::DamageInfo::kId, &byNobody));
    game::PushMessage push;
    push.pusher = User();
    EXPECT_TRUE(Send(dummy, game::PushMessage::kId, &push));
    game::StunMessage stun;
    stun.seconds = 1.25f;
    EXPECT_TRUE(Send(dummy, game::StunMessage::kId, &stun));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(byUser.result, game::DamageInfo::kResultTaken);
    EXPECT_EQ(byNobody.result, game::DamageInfo::kResultTaken);
    EXPECT_EQ(out,
              "12.5 points of Pierce Damage by placed\n"
              "3.0 points of GasHazard Damage by \n"
              "PUSHED by placed\n"
              "1.2 second of STUN Damage\n");
    Remove(owner);
    for (int group : {0, 1, 3}) EXPECT_FALSE(game::BroadcastGroups::IsMember(group, owner)) << group;
  });
}

}  // namespace
