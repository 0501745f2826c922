// The sample disc's test level: started with level=sample, the game plays
// it; region "sample" comes online from its own region bigfile, which also
// carries the classes and the script its creatures need (the code bigfile
// is gone by then). The log lists its creatures: two sentries born with
// their script, which run it frame by frame until their alarm goes off, a
// crate, a spark fountain, and a creature of a class nobody defined, born as
// "loadingerror".
// Its cell group holds two cells joined by portals both ways and a third
// cell without any (and the annex that streams in with the yard). The
// shutdown dumps the creatures with the region.
#include <gtest/gtest.h>

#include <utility>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/support/GameNet.h"
#include "game/objects/GameMessages.h"
#include "game/objects/GameSurfaces.h"
#include "game/WeaponEffectRoutes.h"
#include "game/objects/DamageTypes.h"
#include "game/support/HitscanShot.h"
#include "anim/AnimLayerDriver.h"
#include "anim/AnimationInst.h"
#include "anim/NodeAnimController.h"
#include "cinematics/CinematicCommands.h"
#include "game/objects/Accessory.h"
#include "game/objects/CinematicActor.h"
#include "game/objects/GunModels.h"
#include "game/core/RopeHandle.h"
#include "game/objects/ModelHelpers.h"
#include "game/objects/WavingFlag.h"
#include "game/objects/MoverMessages.h"
#include "app/GameApplication.h"
#include "app/ObjectListRecord.h"
#include "game/core/GameTuneRecords.h"
#include "game/core/MapManager.h"  // map plan
#include "platform/PS2System.h"
#include "SampleDisc.h"
#include "script/ScriptClass.h"
#include "support/EeRunner.h"
#include "support/ProgramFiles.h"
#include "vrkSound/SoundSystem.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroup.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureProcess.h"
#include "world/regions/Region.h"
#include "world/regions/RegionRegistry.h"
#include "world/regions/RegionType.h"
#include "world/environment/Scene.h"
#include "world/environment/WorldEnvironment.h"
#include "world/environment/WorldView.h"

namespace {

namespace fs = std::filesystem;

TEST(SampleLevel, TheLevelsCreaturesAndCellsLoadFromItsBigfileAndTheSentriesRunTheirScript) {
  const fs::path host = boot_test::UseSampleDisc("vx_sample_level");
  console::test::RunOnEe([] {
    const char* const options[] = {"level=sample"};
    boot_test::BootSkirmishFromDisc(1, options);
    auto* app = static_cast<GameApplication*>(CreateGameApplication());
    ASSERT_NE(app, nullptr);
    // The start-up ends with the first step of play, which loads the level.
    testing::internal::CaptureStdout();
    const int started = app->Init();
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(started, 1);
    EXPECT_EQ(app->GetPlayState(), kPlayStateMap);
    ASSERT_NE(vrk::RegionType::Get(), nullptr);
    EXPECT_EQ(vrk::GetRegisteredRegionCount(), 2) << "the level's region and its cinematic region, no other";
    ASSERT_NE(vrk::FindRegion(vrk::Symbol("sample/sample_cin")), nullptr);
    vrk::Region* region = vrk::FindRegion(vrk::Symbol("sample"));
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(region->IsOnline());
    // The sample's weapon list is loaded: the pistol holds 12.
    EXPECT_EQ(GunAmmoList::FindWeapon(3).ClipSize(), 12);
    // The proximity mine throws the networked player's mine class.
    ASSERT_TRUE(GunAmmoList::FindWeapon(107));
    EXPECT_STREQ(GunAmmoList::FindWeapon(107).Name(game::WeaponRecordOffset::kClassSpawnClass), "net_mine");
    EXPECT_EQ(GunAmmoList::FindWeapon(107).Kind(), game::kWeaponKindOnDemand) << "its ammunition hands it out";
    EXPECT_FLOAT_EQ(GunAmmoList::FindWeapon(107).F(game::WeaponRecordOffset::kTriggerHoldLimit), 0.5f)
        << "the throw's action outlasts the throw animation's event";
    EXPECT_EQ(GunAmmoList::GetTable().FindByAmmoType(108).Id(), 107);
    EXPECT_EQ(GunAmmoList::FindWeapon(3).Name(game::WeaponRecordOffset::kClassSpawnClass), nullptr);
    // The pistol's and the sniper rifle's bullets pierce: their hits on
    // another station's player carry a damage kind that station takes.
    for (const int32_t id : {3, 4}) {
      const game::WeaponRecord weapon = GunAmmoList::FindWeapon(id);
      ASSERT_TRUE(weapon) << id;
      game::WeaponEffectsRecord effects;
      game::ShotDamage damage;
      game::ReadInstantHitParams(weapon.Bytes() + game::WeaponRecordOffset::kInstantHitParams, effects, damage);
      EXPECT_EQ(damage.type, game::kDamagePierce) << "weapon " << id;
    }
    for (const char* name : {"north_gate", "south_gate", "supply", "stray", "waving_arm", "yard_fountain", "lamp_flare",
                             "yard_wind", "yard_rain", "gate_trigger", "hero", "yard_ammo", "yard_ladder_1", "yard_mine_1",
                             "yard_crate_1", "yard_nodeploy_1", "yard_events_1", "yard_puppet_1", "ledge_ammo",
                             "ledge_car_1"})
      EXPECT_NE(log.find(std::string("region sample: creature ") + name + " born"), std::string::npos) << log;
    EXPECT_NE(log.find("region sample online with 49 creatures"), std::string::npos) << log;
    // The yard's network chains the north gate, the crate and the south gate.
    game::GameNet* yardnet = game::GameNetChunkHandler::Get()->FindNet(region, vrk::Symbol("yardnet"));
    ASSERT_NE(yardnet, nullptr);
    ASSERT_EQ(yardnet->Resolve(region), 1);
    std::vector<vrk::Creature*> next;
    yardnet->GetNeighbours(vrk::FindCreatureByName(vrk::Symbol("supply"), region), next);
    EXPECT_EQ(next, (std::vector<vrk::Creature*>{vrk::FindCreatureByName(vrk::Symbol("north_gate"), region),
                                                 vrk::FindCreatureByName(vrk::Symbol("south_gate"), region)}));

    // Each creature's class, the model it shows (its class's, or the
    // loading-error model for a class without models) and whether it runs a
    // script.
    struct Expected {
      const char* name;
      const char* className;
      const char* model;
      bool scripted;
    };
    const char* const kLoadingError = "helper_objects/loadingerror/loadingerror";
    const Expected kCreatures[] = {
        {"north_gate", "sentry", kLoadingError, true},
        {"south_gate", "sentry", kLoadingError, true},
        {"supply", "crate", "crate", false},
        {"stray", "loadingerror", kLoadingError, false},
        {"waving_arm", "waver", "arm", false},
        {"yard_fountain", "fountain", kLoadingError, false},
        {"lamp_flare", "yard_flare", kLoadingError, false},
        {"yard_wind", "windzone", kLoadingError, false},
        {"yard_rain", "rainzone", kLoadingError, false},
        {"gate_trigger", "cinetrigger", kLoadingError, true},
        {"hero", "player", "crate", false},
        {"yard_ammo", "ammo_station", "crate", false},
        {"ledge_ammo", "ammo_station", "crate", false},
        {"yard_ladder_1", "yard_ladder", "ladder_board", false},
        {"ledge_ladder_1", "yard_ladder", "ladder_board", false},
        {"yard_riot_door_1", "yard_riot_door", "riot_barrier", false},
        {"yard_mine_1", "yard_mine", "crate", false},
        // The breakables and volumes; skirmish leaves the window unnamed.
        {"yard_crate_1", "yard_crate", "crate", false},
        {"yard_nodeploy_1", "yard_nodeploy", kLoadingError, false},
        {"yard_events_1", "yard_events", kLoadingError, true},
        {"yard_puppet_1", "yard_puppet", "crate", false},
        // The vehicles.
        {"yard_car_1", "yard_car", "crate", false},  // drawn as a crate
        {"yard_tank_1", "yard_tank", kLoadingError, false},
        {"yard_walker_1", "yard_walker", kLoadingError, false},
        // The ledge's crates, grenade, slow rocket and the parked blast.
        {"ledge_crate_1", "demo_crate", "demo_crate", false},
        {"ledge_grenade", "demo_grenade", "demo_pebble", false},
        {"yard_rocket", "slow_rocket", "demo_pebble", false},
        {"parked_blast", "demo_blast", kLoadingError, false},
        // The skinned models at the yard's far end.
        {"yard_flag_1", "yard_flag", "cw_cloth", false},
        {"yard_gun_1", "yard_gun", "gun_strip", false},
        {"yard_accessory_1", "yard_accessory", "gun_strip", false},
        {"yard_scroller_1", "yard_scroller", "scroll_panel", false},
        {"yard_actor_1", "yard_actor", "actor_body", false},
        {"yard_ropegun_1", "yard_ropegun", "rope_chain", false},
    };
    std::vector<std::string> names;
    for (vrk::Creature* c : vrk::GetActiveCreatures()) names.push_back(c->GetName().GetText());
    std::sort(names.begin(), names.end());
    // Besides the level's creatures, the camera manager's two fly cameras,
    // the cinematic player's camera, the player's view anchor and the riot
    // door's two panels.
    EXPECT_EQ(names, (std::vector<std::string>{"announcer_voice", "birthed door_panel_001", "birthed door_panel_002", "birthed player_eye_001", "carry_crate", "cinematiccamera", "debugfly_camera", "flythrough_camera", "gate_trigger", "hero",
                                               "lamp_flare", "ledge_ammo", "ledge_car_1", "ledge_crate_1", "ledge_crate_2", "ledge_crate_3", "ledge_crate_4",
                                               "ledge_grenade", "ledge_gun_1", "ledge_ladder_1", "ledge_shells_1", "north_gate", "objective_giver_1", "parked_blast", "south_gate",
                                               "spawn_1", "spawn_blue", "spawn_red", "stray", "supply", "waving_arm", "yard_accessory_1", "yard_actor_1", "yard_ammo", "yard_buggy_1",
                                               "yard_car_1", "yard_crate_1", "yard_events_1", "yard_flag_1", "yard_fountain", "yard_gun_1", "yard_hazard_1",
                                               "yard_ladder_1", "yard_mine_1", "yard_nodeploy_1", "yard_puppet_1", "yard_rain", "yard_riot_door_1", "yard_rocket", "yard_ropegun_1",
                                               "yard_scroller_1", "yard_tank_1", "yard_walker_1", "yard_watch_1", "yard_wind"}));
    for (const Expected& e : kCreatures) {
      SCOPED_TRACE(e.name);
      vrk::Creature* c = nullptr;
      for (vrk::Creature* active : vrk::GetActiveCreatures())
        if (active->GetName() == vrk::Symbol(e.name)) c = active;
      ASSERT_NE(c, nullptr);
      ASSERT_NE(c->GetRegion(), nullptr);
      EXPECT_EQ(c->GetRegion()->GetName(), vrk::Symbol("sample"));
      auto* factory = c->GetFactory();
      ASSERT_NE(factory, nullptr);
      EXPECT_EQ(factory->GetClassName(), vrk::Symbol(e.className));
      const vrk::Model* part = static_cast<const vrk::PhysAnimEntity*>(c)->GetPart(0);
      ASSERT_NE(part, nullptr);
      EXPECT_EQ(part->GetName(), vrk::Symbol(e.model));
      EXPECT_NE(c->GetRenderInstance(0), nullptr) << "the creature draws its model";
      EXPECT_TRUE(c->IsInitialised());
      if (!e.scripted) continue;
      ASSERT_NE(c->GetScriptClass(), nullptr);
      EXPECT_TRUE(c->GetScriptClass()->IsBound());
      EXPECT_NE(c->GetStateWord() & vrk::Creature::kProcessHook, 0u);
    }
    // The skinned models at the yard's far end run their classes: a push on
    // the flag's cloth moves its drawn strip, the scroller scrolls its panel
    // and the actor draws its own model.
    {
      auto active = [](const char* name) {
        for (vrk::Creature* c : vrk::GetActiveCreatures())
          if (c->GetName() == vrk::Symbol(name)) return c;
        return static_cast<vrk::Creature*>(nullptr);
      };
      vrk::Creature* flagCreature = active("yard_flag_1");
      ASSERT_NE(flagCreature, nullptr);
      auto* flag = dynamic_cast<game::WavingFlag*>(flagCreature->GetMainBehavior());
      ASSERT_NE(flag, nullptr);
      vrk::NodeAnimController* cloth = flag->GetController();
      ASSERT_NE(cloth, nullptr);
      ASSERT_EQ(cloth->GetNodeCount(), 2) << "the strip's root and tip";
      vrk::AnimationInst* skeleton = flagCreature->GetSkeletonInstance();
      const vrk::BoneRef tip = skeleton->GetBoneRef(cloth->GetNode(1)->nodeId);
      vrk::Vector3 before, after;
      skeleton->GetBonePosition(before, tip);
      ASSERT_TRUE(cloth->PushNodes(1, vrk::Vector3(0.0f, 0.5f, 0.0f)));
      skeleton->GetBonePosition(after, tip);
      EXPECT_NEAR(after.y - before.y, 0.5f, 1e-3f) << "the drawn cloth tip moves with its node";
      auto* scroller = dynamic_cast<game::TextureAnimScroll*>(active("yard_scroller_1")->GetMainBehavior());
      ASSERT_NE(scroller, nullptr);
      EXPECT_NE(scroller->GetQueue(), nullptr) << "its scroll entry was read";
      auto* actor = dynamic_cast<game::CinTopLevel*>(active("yard_actor_1")->GetMainBehavior());
      ASSERT_NE(actor, nullptr);
      EXPECT_NE(actor->GetRecordFlags() & game::CinTopLevel::kOwnModel, 0) << "its record was read";
      // A headtrack command at the player finds the record's head bones by
      // name in the actor's model and turns them on a driver layer; a null
      // target ends it.
      {
        vrk::Creature* actorCreature = active("yard_actor_1");
        vrk::Creature* hero = active("hero");
        ASSERT_NE(hero, nullptr);
        ASSERT_TRUE(actorCreature->SendMessage(
            vrk::CreatureMessage(vrk::kMsgHeadTrack, vrk::CreatureMessage::kModeTargeted, &hero)));
        ASSERT_NE(actor->GetHeadTracker(), nullptr);
        const vrk::AnimLayerDriver* head = actor->GetHeadTracker()->GetDriver();
        ASSERT_NE(head, nullptr) << "the record's bones are the model's";
        EXPECT_NE(head->FindBone(1), nullptr) << "actor_body_mid";
        EXPECT_NE(head->FindBone(2), nullptr) << "actor_body_tip";
        EXPECT_EQ(head->FindBone(0), nullptr);
        vrk::Creature* none = nullptr;
        actorCreature->SendMessage(vrk::CreatureMessage(vrk::kMsgHeadTrack, vrk::CreatureMessage::kModeTargeted, &none));
        EXPECT_EQ(actor->GetHeadTracker(), nullptr);
      }
      EXPECT_NE(dynamic_cast<game::GunModel*>(active("yard_gun_1")->GetMainBehavior()), nullptr);
      EXPECT_NE(dynamic_cast<game::Accessory*>(active("yard_accessory_1")->GetMainBehavior()), nullptr);
      // The roped gun's rope is its chain's mid and tip bones, and its steps
      // swing it.
      vrk::Creature* ropeCreature = active("yard_ropegun_1");
      auto* roped = dynamic_cast<game::GunForPlayer*>(ropeCreature->GetMainBehavior());
      ASSERT_NE(roped, nullptr);
      ASSERT_NE(roped->GetRopes(), nullptr);
      ASSERT_EQ(roped->GetRopes()->GetRopeCount(), 1);
      const game::RopeChain* rope = roped->GetRopes()->GetChain(0);
      ASSERT_NE(rope, nullptr);
      ASSERT_EQ(rope->GetPointCount(), 2);
      const vrk::Vector3 start = rope->GetPoint(1).position;
      for (int i = 0; i < 6; ++i) {
        float dt = 1.0f / 30.0f;
        ropeCreature->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, 0, &dt));
      }
      const vrk::Vector3 swung = rope->GetPoint(1).position;
      EXPECT_GT(std::fabs(swung.x - start.x) + std::fabs(swung.y - start.y) + std::fabs(swung.z - start.z), 0.01f);
    }
    // The ammunition station and the ladder run their own behaviours.
    for (const auto& [name, type] : {std::pair{"yard_ammo", "ammostation"}, std::pair{"yard_ladder_1", "ladder"},
                                     std::pair{"ledge_crate_4", "multiob"}}) {
      for (vrk::Creature* c : vrk::GetActiveCreatures()) {
        if (c->GetName() != vrk::Symbol(name)) continue;
        ASSERT_NE(c->GetMainBehavior(), nullptr) << name;
        EXPECT_STREQ(c->GetMainBehavior()->GetTypeName().CStr(), type);
      }
    }

    // The surface table: metal sparks where key 0 strikes it or lands on it;
    // wood has nothing. The ledge's crates are bodies with movers.
    ASSERT_NE(GameSurfaceDatabase::Get(), nullptr);
    ASSERT_NE(GameSurfaceDatabase::Get()->GetTable(), nullptr);
    const game::ImpactSelection* spark = game::SurfaceEffects::StartImpactEffects(2, 0);
    ASSERT_NE(spark, nullptr);
    ASSERT_NE(spark->effect, nullptr);
    EXPECT_EQ(spark->effect->effectCount, 1);
    EXPECT_EQ(spark->sound, nullptr);
    const game::ContactSelection* wood = game::SurfaceEffects::StartContactEffects(7, 0);
    EXPECT_TRUE(wood == nullptr || (wood->effect == nullptr && wood->sound == nullptr));
    {
      vrk::Creature* crate = vrk::FindCreatureByName(vrk::Symbol("ledge_crate_1"), region);
      ASSERT_NE(crate, nullptr);
      // Weight 200: a mass of 200 / 2.2.
      game::PhysicalPropertiesQuery body;
      ASSERT_TRUE(game::SendGameMessage(crate, body));
      EXPECT_NEAR(body.mass, 200.0f / 2.2f, 0.01f);
    }

    // The cell group: hall and yard lead to each other through the doorway
    // in the face they share (y = 0, x -16..-8, z 0..8, the normal pointing
    // back into the cell the portal leaves, whose cameras see through it),
    // vault leads nowhere.
    ASSERT_EQ(region->GetCellGroups().GetCount(), 1);
    const vrk::CellGroup* group = region->GetCellGroups()[0].group.Get();
    ASSERT_NE(group, nullptr) << "the region's cell group is loaded with it";
    ASSERT_EQ(group->GetCells().GetCount(), 4) << "with the streamed annex (StreamedCellTest)";
    // Its camera over the gate and its lamp in the hall.
    EXPECT_EQ(group->GetCameraCount(), 1);
    const vrk::CameraView* gate = group->FindCamera(vrk::Symbol("gate_view"));
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->GetFrame().m[3][1], 45.0f);
    EXPECT_EQ(gate->GetFar(), 500.0f);
    ASSERT_EQ(group->GetLightSet().GetLights().GetCount(), 1);
    const vrk::SceneLight* lamp = group->GetLightSet().GetLights()[0].Get();
    EXPECT_EQ(lamp->GetKind(), vrk::SceneLight::kPoint);
    EXPECT_EQ(lamp->GetName(), vrk::Symbol("hall_lamp"));
    EXPECT_EQ(lamp->GetColour().z, 0.7f);
    EXPECT_EQ(group->GetOverrideLightSet().GetLights().GetCount(), 0);
    // Its supply marker, listed by the yard.
    const vrk::MarkerInstance* drop = group->FindMarker(vrk::Symbol("supply_drop"));
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->GetPosition().y, 20.0f);
    // The yard also lists a spectator's view, the hall the other.
    const vrk::MarkerInstance* view = group->FindMarker(vrk::Symbol("spectator"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetPosition().y, 45.0f);
    const auto& yardMarkers = group->FindCell(vrk::Symbol("yard"))->GetMarkers();
    ASSERT_EQ(yardMarkers.GetCount(), 2);
    EXPECT_TRUE((yardMarkers[0] == drop && yardMarkers[1] == view) || (yardMarkers[0] == view && yardMarkers[1] == drop));
    EXPECT_NE(group->FindMarker(vrk::Symbol("spectator1")), nullptr);
    struct ExpectedCell {
      const char* name;
      const char* target;  // nullptr: no portal
      float normalY;
    };
    const ExpectedCell kCells[] = {{"hall", "yard", -1.0f}, {"yard", "hall", 1.0f}, {"vault", nullptr, 0.0f}};
    for (int i = 0; i < 3; ++i) {
      const vrk::Cell* cell = group->GetCells()[i].Get();
      SCOPED_TRACE(kCells[i].name);
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->GetName(), vrk::Symbol(kCells[i].name));
      EXPECT_EQ(cell->GetChildPortalCount(), 0);
      if (kCells[i].target == nullptr) {
        EXPECT_EQ(cell->GetPortalCount(), 0);
        continue;
      }
      ASSERT_EQ(cell->GetPortalCount(), 1);
      const vrk::Portal* portal = cell->GetPortal(0);
      EXPECT_EQ(portal->adjacentCell, vrk::Symbol(kCells[i].target));
      EXPECT_EQ(portal->normal.y, kCells[i].normalY);
      ASSERT_EQ(portal->points.GetCount(), 4);
      for (const vrk::Vector3& p : portal->points) {
        EXPECT_EQ(p.y, 0.0f);
        EXPECT_TRUE(p.x == -16.0f || p.x == -8.0f) << p.x;
        EXPECT_TRUE(p.z == 0.0f || p.z == 8.0f) << p.z;
      }
    }

    // The gate camera stands in the yard and sees the hall through the
    // yard's portal; the yard's fog becomes the environment's target.
    const vrk::CameraView* gateView = group->FindCamera(vrk::Symbol("gate_view"));
    vrk::DrawWorldView(nullptr, gateView, vrk::Scene::Get(), nullptr, nullptr, nullptr);
    std::vector<std::string> seen;
    for (const vrk::CellRef& ref : *vrk::GetVisibleCellList()) seen.push_back(ref.GetName().GetText());
    EXPECT_EQ(seen, (std::vector<std::string>{"yard", "hall"}));
    ASSERT_EQ(vrk::GetViewCellList()->GetCount(), 1);
    EXPECT_EQ((*vrk::GetViewCellList())[0].GetName(), vrk::Symbol("yard"));
    EXPECT_EQ(vrk::WorldEnvironment::Get()->GetTarget().fogFar, 400.0f);
    EXPECT_EQ(vrk::WorldEnvironment::Get()->GetTargetFarClip(), 400.0f);

    // The alarm goes off after 0.9 s; the entry of "alert" then sets music
    // variable 3 to the number of alarms.
    EXPECT_EQ(vrk::SoundSystem::GetVariable(3), 0);
    // Frames as the frame loop runs them: the update, then the next frame.
    for (int frame = 0; frame < 30; ++frame) {
      app->RunUpdateSteps(0.05f, 0);
      ++g_frameCounter;
    }
    EXPECT_EQ(vrk::SoundSystem::GetVariable(3), 1);

    app->Shutdown();
    EXPECT_TRUE(vrk::GetActiveCreatures().empty());
    EXPECT_EQ(vrk::GetRegisteredRegionCount(), 0);
    delete app;
    DestroyPS2System();
  });
  fs::remove_all(host);
}

// Unloading the sample map while the program runs: every region and
// creature of the map goes, the program's own cameras stay, and the map
// comes back the same when it is loaded again.
TEST(SampleLevel, UnloadingTheMapReleasesEveryRegionAndCreatureItTook) {
  const fs::path host = boot_test::UseSampleDisc("vx_sample_unload");
  console::test::RunOnEe([] {
    const char* const options[] = {"level=sample"};
    boot_test::BootSkirmishFromDisc(1, options);
    auto* app = static_cast<GameApplication*>(CreateGameApplication());
    ASSERT_NE(app, nullptr);
    testing::internal::CaptureStdout();
    ASSERT_EQ(app->Init(), 1);
    ASSERT_NE(app->GetMapRecord(), nullptr);
    ASSERT_NE(app->GetMapRecord()->Front(), nullptr);
    EXPECT_EQ(app->GetMapRecord()->Front()->GetName(), vrk::Symbol("sample"));
    // ---- map plan ----
    // The map manager holds the level's plan and its texture, and each
    // frame centres the radar on the player.
    MapManager* map = MapManager::Get();
    ASSERT_NE(map, nullptr);
    EXPECT_NE(map->GetTuneRecord(), nullptr);
    ASSERT_NE(map->GetMapPlan(), nullptr);
    EXPECT_EQ(map->GetMapPlan()->GetName(), vrk::Symbol("yard_plan"));
    EXPECT_NE(map->GetMapTexture(), nullptr);
    // ---- end of map plan ----
    for (int frame = 0; frame < 20; ++frame) {
      app->RunUpdateSteps(0.05f, 0);
      ++g_frameCounter;
    }
    // ---- map plan ----
    const vrk::Creature* hero = vrk::GetPlayerCreature();
    ASSERT_NE(hero, nullptr);
    const vrk::Vector4& at = hero->GetPosition();
    const vrk::Vector3 centre = map->WorldToRadar(vrk::Vector3(at.x, at.y, at.z));
    EXPECT_NEAR(centre.x, 0.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-3f);
    // ---- end of map plan ----
    const size_t loaded = vrk::GetActiveCreatures().size();
    app->ReleaseMap();
    EXPECT_EQ(map->GetMapPlan(), nullptr);  // map plan
    vrk::DeletePendingCreatures();
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(app->GetMapRecord(), nullptr);
    EXPECT_EQ(vrk::GetRegisteredRegionCount(), 0);
    std::vector<std::string> names;
    for (vrk::Creature* c : vrk::GetActiveCreatures()) names.push_back(c->GetName().GetText());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"cinematiccamera", "debugfly_camera", "flythrough_camera"}));
    EXPECT_NE(log.find("map sample unloaded: 0 of its regions and 0 of its creatures left"), std::string::npos) << log;

    // Loaded again, the same creatures come back.
    testing::internal::CaptureStdout();
    app->SetPlayState(kPlayStateStart);
    app->StepPlayState();
    log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(app->GetPlayState(), kPlayStateMap);
    EXPECT_EQ(vrk::GetActiveCreatures().size(), loaded) << log;
    ASSERT_NE(map->GetMapPlan(), nullptr);  // map plan

    app->Shutdown();
    EXPECT_EQ(vrk::GetRegisteredRegionCount(), 0);
    delete app;
    DestroyPS2System();
  });
  fs::remove_all(host);
}

// make_disc refuses a level source whose cells, classes or scripts do not
// fit together, naming the fault, and writes nothing; the same lines put
// right build.
TEST(SampleLevel, MakeDiscRefusesLevelLinesThatDoNotFit) {
  struct Case {
    const char* lines;
    const char* reason;  // nullptr: the source builds
  };
  const Case kCases[] = {
      {"level l\ncell l g a 0,0,0 1,1,1 b\ncell l g b 1,0,0 2,1,1 a\n", nullptr},
      {"level l\ncell l g a 0,0,0 1,1,1 b\ncell l g b 2,0,0 3,1,1\n", "has no face shared with a cell b"},
      {"level l\ncell l g a 0,0,0 2,2,2 b\ncell l g b 1,1,1 3,3,3\n", "has no face shared with a cell b"},
      {"level l\ncell l g a 0,0,0 1,1,1 b\ncell l g b 1,1,0 2,2,1\n", "has no face shared with a cell b"},
      {"level l\ncell l g a 0,0,0 1,1,1 c\n", "has no face shared with a cell c"},
      {"level l\ncell l g a 1,0,0 0,1,1\n", "with min <= max"},
      {"level l\ncell l g a 0,0,0 1,1,1\ncell l g a 1,0,0 2,1,1\n", "already has a cell a"},
      {"level l\nlevel m\ncell l g a 0,0,0 1,1,1\ncell m g b 1,0,0 2,1,1\n", "belongs to region l"},
      {"level l\ncell l g a 0,0,0 1,1,1\ncamera l g v 0,0,1 0,0,0 1 1 100\nlight l g s spot 0,0,1 1,1,1 2 0,1,0\n",
       nullptr},
      {"level l\ncamera l g v 0,0,1 0,0,0 1 1\n", "a camera is REGION GROUP NAME"},
      {"level l\ncamera l g v 0,0,1 0,0 1 1 100\n", "a camera is REGION GROUP NAME"},
      {"level l\nlight l g s lamp 0,0,1 1,1,1 2\n", "a light is REGION GROUP NAME"},
      {"level l\nlight l g s point 0,0,1 1,1,1 x\n", "a light is REGION GROUP NAME"},
      {"level l\nlevel m\ncell l g a 0,0,0 1,1,1\nlight m g s point 0,0,1 1,1,1 2\n", "belongs to region l"},
      {"level l\ncell l g a 0,0,0 1,1,1\nmarker l g m 0,0,1 0,0,0 a\n", nullptr},
      {"level l\ncell l g a 0,0,0 1,1,1\nmarker l g m 0,0,1 0,0,0 b\n", "marker m names no cell b"},
      {"level l\nmarker l g m 0,0,1\n", "a marker is REGION GROUP NAME"},
      {"class c level=l\n", "which has no level line"},
      {"level l\nclass c level=\n", "or level=REGION"},
      {"level l\ncell l g a 0,0,0 1,1,1\ncellfog l g a 10 100 20,30,40\n", nullptr},
      {"level l\ncell l g a 0,0,0 1,1,1\ncellfog l g b 10 100 20,30,40\n", "has no cell b"},
      {"level l\ncell l g a 0,0,0 1,1,1\ncellfog l g a 10 100\n", "cell fog is REGION GROUP CELL"},
      {"level l\ncell l g a 0,0,0 4,4,4\nmodel l m box 1,1,1 t 16\nplace l g a p m 1,1,1\nterrain l g a s 1,1,1 2,2,2\n"
       "cellsolid l g a\nmodel l b strip 1,0.5\n", nullptr},
      {"level l\nmodel l m box 1,1 t 16\n", "a model is LEVEL NAME box"},
      {"level l\nmodel l m box 1,1,1 t 12\n", "SIDE a power of two"},
      {"level l\nmodel l m box 0,1,1 t 16\n", "half extents above 0"},
      {"level l\nmodel l m cone 1,1\n", "a model is LEVEL NAME box"},
      {"model k m box 1,1,1 t 16\n", "a model or animation names k, which has no level line"},
      {"level l\nmodel l a strip 1,0.5 t 16\nanimreel l r 30 1 rotation z 0,0 1,1\nanimclass l c s r 1\n"
       "class w model=a animclass=c level=l\n",
       nullptr},
      {"level l\nmodel l a strip 1,0.5 t 12\n", "SIDE a power of two"},
      {"level l\nanimreel l r 30 1 spin z 0,0 1,1\n", "an animation reel is LEVEL NAME RATE NODE"},
      {"level l\nanimreel l r 30 1 rotation z 0,0 0,1\n", "key times rising from 0"},
      {"level l\nanimreel l r 0 1 rotation z 0,0\n", "RATE above 0"},
      {"level l\nanimclass l c s r 0\n", "an animation class is LEVEL NAME STATE REEL SECONDS"},
      {"animreel k r 30 1 rotation z 0,0\n", "a model or animation names k, which has no level line"},
      {"level l\nclass c model= level=l\n", "flags=N,..., animclass= or level=REGION"},
      {"level l\ncell l g a 0,0,0 4,4,4\nplace l g b p m 1,1,1\n", "placed model p names no cell b"},
      {"level l\nplace l g a p m\n", "a placed model is REGION GROUP CELL NAME MODEL"},
      {"level l\ncell l g a 0,0,0 4,4,4\nterrain l g b s 1,1,1 2,2,2\n", "terrain model s names no cell b"},
      {"level l\nterrain l g a s 1,1,-1 2,2,2\n", "a terrain model is REGION GROUP CELL NAME"},
      {"level l\ncell l g a 0,0,0 4,4,4\ncellsolid l g b\n", "solid cell b is not a cell of the group"},
      // Streamed cells.
      {"level l\ncell l g a 0,0,0 1,1,1\ncell l g b/c 1,0,0 2,1,1\npredict l g a b/c x\ncellbigfile l g a\n"
       "cellbigfile l g b/c\n",
       nullptr},
      {"level l\ncell l g a 0,0,0 1,1,1\npredict l g b a\n", "has no cell b"},
      {"level l\ncell l g a 0,0,0 1,1,1\npredict l g a\n", "a prediction is REGION GROUP CELL TARGET"},
      {"level l\ncell l g a 0,0,0 1,1,1\ncellbigfile l g z\n", "has no cell z"},
      {"level l\ncell l g a 0,0,0 1,1,1\ncellbigfile l g a x\n", "a cell bigfile is REGION GROUP CELL"},
      {"level l\ncell l g a 0,0,0 1,1,1\ncellbigfile l g a\ncellbigfile l g a\n", "two cell bigfiles named g_a"},
      // Doors narrow the portals between two cells; coloured boxes, panels
      // (no collision), level textures and class models.
      {"level l\ncell l g a 0,0,0 4,4,4 b\ncell l g b 4,0,0 8,4,4\ndoor l g b a 4,1,0 4,3,2\n"
       "model l w panel 1,1,1 t 8 255,0,0 0,0,255\nmodel l f box 1,1,1 u 8 0,255,0\nleveltexture l default 8 255,0,255\n"
       "class c model=w level=l\n",
       nullptr},
      {"level l\ncell l g a 0,0,0 4,4,4 b\ncell l g b 4,0,0 8,4,4\ndoor l g a b 4,5,0 4,6,2\n", "inside its door"},
      {"level l\ncell l g a 0,0,0 4,4,4 b\ncell l g b 4,0,0 8,4,4\ndoor l g a b 5,1,0 6,3,2\n", "inside its door"},
      {"level l\ncell l g a 0,0,0 4,4,4\ncell l g b 4,0,0 8,4,4\ndoor l g a b 4,1,0 4,3,2\n", "names no portal to b"},
      {"level l\ncell l g a 0,0,0 4,4,4 b\ndoor l g a b 4,1,0 4,3\n", "a door is REGION GROUP CELL TARGET"},
      {"level l\nmodel l w panel 1,1,1 t 8 256,0,0\n", "colours 0-255"},
      {"level l\nmodel l w panel 1,1,1 t 8 1,2,3 4,5,6 7,8,9\n", "a model is LEVEL NAME box|panel"},
      {"level l\nleveltexture l default 6 255,0,255\n", "a level texture is LEVEL NAME SIDE R,G,B"},
      {"level l\nclass c model= level=l\n", "model=, limit=N"},
      // Particle effects and their emitters.
      {"level l\neffect l fx t 16\nclass e behavior=settableeffect level=l\nemitter l e src 1,2,0 fx\n", nullptr},
      {"level l\neffect l fx t 12\n", "an effect is LEVEL NAME TEXTURE SIDE"},
      {"level l\neffect l fx t\n", "an effect is LEVEL NAME TEXTURE SIDE"},
      {"level l\nemitter l e src 1,2 fx\n", "an emitter is REGION CLASS NAME X,Y,Z EFFECT"},
      {"level l\nemitter l e src 1,2,0\n", "an emitter is REGION CLASS NAME X,Y,Z EFFECT"},
      // ---- level cinematics ----
      {"level l\ncinematic l c 2 1 \"0:camerashake 1 0.1 0.1 0.1 3 1\" \"1.5:shakeramp 0 0.5\"\n", nullptr},
      {"level l\ncinematic l c 0 1 \"0:rumble hit\"\n", "a cinematic is LEVEL NAME SECONDS SKIPPABLE"},
      {"level l\ncinematic l c 2 2 \"0:rumble hit\"\n", "a cinematic is LEVEL NAME SECONDS SKIPPABLE"},
      {"level l\ncinematic l c 2 1 \"3:rumble hit\"\n", "each time within the cinematic"},
      {"level l\ncinematic l c 2 1 rumble\n", "a cinematic is LEVEL NAME SECONDS SKIPPABLE"},
      {"level l\ncinematic l c 2 1\n", "a cinematic is LEVEL NAME SECONDS SKIPPABLE"},
      {"level l\ncinematic l c 2 1 \"0:nosuchcommand 1\"\n", "cinematic c: "},
      {"level l\ncinematic l c 2 1 \"0:camerashake 1 x 0.1 0.1 3 1\"\n", "cinematic c: "},
      {"cinematic k c 2 1 \"0:rumble hit\"\n", "names k, which has no level line"},
      // ---- end of level cinematics ----
      // ---- the weapon list ----
      {"weapon 3 3 12 24 1 1.0 0.3 pistol_shot\nweapon 6 6 8 16 1 0.5 0.8 -\n", nullptr},
      {"weapon 3 3 12 24 1 1.0 0.3\n", "weapon is ID AMMOTYPE CLIP PICKUP COST RELOAD REFIRE FIRESOUND"},
      {"weapon 3 3 twelve 24 1 1.0 0.3 -\n", "weapon is ID AMMOTYPE CLIP PICKUP COST RELOAD REFIRE FIRESOUND"},
      {"weapon 107 107 0 2 1 0 0.5 - - 0 mine\nweapon 102 102 0 2 1 0 0.5 - - 0 -\n", nullptr},
      {"weapon 107 107 0 2 1 0 0.5 - - 0 mine extra\n", "[VIEWCLASS [DAMAGE [SPAWNCLASS [STAY]]]]"},
      {"weapon 107 107 0 2 1 0 0.5 - - 0 mine 0.5\n", nullptr},
      {"weapon 107 107 0 2 1 0 0.5 - - 0 mine -1\n", "[VIEWCLASS [DAMAGE [SPAWNCLASS [STAY]]]]"},
      {"weapon 107 107 0 2 1 0 0.5 - - 0 mine 0.5 more\n", "[VIEWCLASS [DAMAGE [SPAWNCLASS [STAY]]]]"},
      // ---- end of the weapon list ----
      // ---- gun classes ----
      {"weapon 3 3 12 24 1 1.0 0.3 -\npistolcharge 3 glow 0.5 hum\n", nullptr},
      {"pistolcharge 3 - 0.5 -\n", "which no weapon line before it lists"},
      {"weapon 3 3 12 24 1 1.0 0.3 -\npistolcharge 3 - soon -\n", "pistolcharge is ID EFFECT SECONDS SOUND"},
      // ---- end of gun classes ----
      // ---- player loadout ----
      {"level l\nloadout l starter 8,0 1:24,9:1 2 1\nplayertune l player 0x2E4=name:starter\n", nullptr},
      {"level l\nloadout l starter 10 -\n", "a loadout is LEVEL NAME WEAPONS AMMO"},
      {"level l\nloadout l starter - 12:5\n", "a loadout is LEVEL NAME WEAPONS AMMO"},
      {"level l\nloadout l starter - 1\n", "a loadout is LEVEL NAME WEAPONS AMMO"},
      {"level l\nloadout l starter - - 2\n", "a loadout is LEVEL NAME WEAPONS AMMO"},
      // ---- end of player loadout ----
      // ---- movers, projectiles and surfaces ----
      {"level l\nmodel l c body 1,1,1 t 8 1,2,3 surface=wood\nmodel l m box 1,1,1 t 8 1,2,3 surface=metal\n"
       "effect l fx t 16 burst\nmover l c c1 0,0,5 20 0.5 0.3\nmover l c c2 0,0,5 20 0.5 0.3 point health=50\n"
       "squibtune l b 0 40 5 6 1 12 - -\nmissiletune l r 100 2 600 0 40 b 20 fx\ngrenadetune l g 3 30 b contact rest\n"
       "weapon 2 2 4 8 1 2.0 1.0 -\nweaponshot 2 projectile r 40\nsurface 2 impact 0,1 fx -\nsurface 8 contact 0 - s\n",
       nullptr},
      {"level l\nmover l c c1 0,0,5 0 0.5 0.3\n", "a mover is REGION CLASS NAME X,Y,Z WEIGHT"},
      {"level l\nmover l c c1 0,0,5 20 0.5 0.3 health=0\n", "a mover is REGION CLASS NAME X,Y,Z WEIGHT"},
      {"level l\nmover l c c1 0,0,5 20 0.5 0.3 spin\n", "a mover is REGION CLASS NAME X,Y,Z WEIGHT"},
      {"level l\nsquibtune l b 0 40 5 6 1 -12\n", "a squib's tune is LEVEL CLASS KIND"},
      {"level l\nmissiletune l r 100 2 600 0 40\n", "a missile's tune is LEVEL CLASS SPEED"},
      {"level l\ngrenadetune l g -1 30 b\n", "a grenade's tune is LEVEL CLASS FUSE"},
      {"level l\ngrenadetune l g 3 30 b sticky\n", "a grenade's tune is LEVEL CLASS FUSE"},
      {"weaponshot 9 thrown g 10\n", "weaponshot is ID thrown|projectile CLASS SPEED"},
      {"weapon 2 2 4 8 1 2.0 1.0 -\nweaponshot 2 lobbed g 10\n", "weaponshot is ID thrown|projectile CLASS SPEED"},
      {"surface 35 impact 0 fx -\n", "a surface is SLOT contact KEY EFFECT SOUND"},
      {"surface 2 contact 0,1 fx -\n", "a surface is SLOT contact KEY EFFECT SOUND"},
      {"surface 0 impact 0 - - decal=t,0.5\n", nullptr},
      {"surface 0 impact 0 - - decal=t,0\n", "a surface is SLOT contact KEY EFFECT SOUND"},
      {"surface 0 impact 0 - - decal=,1\n", "a surface is SLOT contact KEY EFFECT SOUND"},
      {"surface 0 contact 0 - - decal=t,1\n", "a surface is SLOT contact KEY EFFECT SOUND"},
      {"level l\neffect l fx t 16 slow\n", "an effect is LEVEL NAME TEXTURE SIDE"},
      {"level l\nclass o behavior=gamesurface level=l\nsurfaceoverride l o o1 0,0,0 2 contact 0 clang\n"
       "surfaceoverride l o o1 0,0,0 8 impact 1 thud\n",
       nullptr},
      {"level l\nsurfaceoverride l o o1 0,0,0 35 contact 0 clang\n", "a surface override is REGION CLASS NAME"},
      {"level l\nsurfaceoverride l o o1 0,0,0 2 touch 0 clang\n", "a surface override is REGION CLASS NAME"},
      // ---- end of movers, projectiles and surfaces ----
      // ---- collectibles ----
      {"level l\ncollectibletune l g weapon 6 pickup=a,b effect=fx\ncollectibletune l s ammo 6 8 refusal=no\n"
       "class g behavior=weaponcollectible model=m,n level=l\ncollectible l g g1 0,0,1 weapon 2 take model=m\n"
       "collectible l s s1 1,0,1 ammo 2 -\n",
       nullptr},
      {"level l\ncollectibletune l g weapon\n", "a collectible's tune is LEVEL CLASS ammo TYPE AMOUNT"},
      {"level l\ncollectibletune l s ammo 6\n", "a collectible's tune is LEVEL CLASS ammo TYPE AMOUNT"},
      {"level l\ncollectibletune l s ammo 6 8 sound=a\n", "a collectible's tune is LEVEL CLASS ammo TYPE AMOUNT"},
      {"level l\ncollectibletune l s ammo 6 8 pickup=a,,b\n", "a collectible's tune is LEVEL CLASS ammo TYPE AMOUNT"},
      {"level l\ncollectible l g g1 0,0,1 weapon 0 -\n", "a collectible is REGION CLASS NAME X,Y,Z ammo|weapon"},
      {"level l\ncollectible l g g1 0,0,1 key 2 -\n", "a collectible is REGION CLASS NAME X,Y,Z ammo|weapon"},
      {"level l\ncollectible l g g1 0,0,1 ammo 2 - skin=m\n", "a collectible is REGION CLASS NAME X,Y,Z ammo|weapon"},
      {"level l\nclass g model=m, level=l\n", "is not behavior=, alternate=, script=, model="},
      // ---- end of collectibles ----
      // ---- skinned models ----
      {"level l\nclass f behavior=cwflag level=l\nflag l f f1 0,0,0 0,0,0 - -1 -1 0\n"
       "scrolltune l s 0,0,0.5,0 3,2,0,1\nactortune l a m1 m2\n",
       nullptr},
      {"level l\nflag l f f1 0,0,0 0,0,0 wave 1 1\n", "a flag is REGION CLASS NAME"},
      {"level l\nflag l f f1 0,0,0 0,0,0 wave 1 x 0.5\n", "a flag is REGION CLASS NAME"},
      {"level l\nscrolltune l s\n", "a scroller's tune is LEVEL CLASS"},
      {"level l\nscrolltune l s 20,0,1,0\n", "a scroller's tune is LEVEL CLASS"},
      {"level l\nscrolltune l s 0,0.5,1,0\n", "a scroller's tune is LEVEL CLASS"},
      {"level l\nscrolltune l s 0,0,1\n", "a scroller's tune is LEVEL CLASS"},
      {"level l\nactortune l a\n", "a cinematic actor's tune is LEVEL CLASS MODEL"},
      {"level l\nmodel l c chain 1,0.2\nclass g behavior=gunforplayer model=c level=l\n"
       "ropegun l g g1 0,0,0 0,0,0 1,2 1\n",
       nullptr},
      {"level l\nropegun l g g1 0,0,0 0,0,0 2,1 1\n", "a roped gun is REGION CLASS NAME"},
      {"level l\nropegun l g g1 0,0,0 0,0,0 0,1 1\n", "a roped gun is REGION CLASS NAME"},
      {"level l\nropegun l g g1 0,0,0 0,0,0 1,2 -1\n", "a roped gun is REGION CLASS NAME"},
      {"level l\nmodel l c chain 1\n", "a model is LEVEL NAME"},
      // ---- end of skinned models ----
      // ---- box placement, markers and riot doors ----
      {"level l\nmodel l d box 2,0.25,3 t 8 1,2,3 centre=0,0,3 marker=1:0,-1.5,2 marker=2:0,1.5,2\n"
       "model l b body 1,1,1 t 8 1,2,3 marker=1:0,0,1 surface=wood centre=0,0,1\nmodel l p panel 1,1,1 t 8 marker=4:0,0,0\n"
       "riotdoortune l d p 2 - open\n",
       nullptr},
      {"level l\nmodel l d box 1,1,1 t 8 1,2,3 centre=0,3\n", "centre= takes X,Y,Z"},
      {"level l\nmodel l d box 1,1,1 t 8 1,2,3 marker=0:0,0,0\n", "marker= takes ID:X,Y,Z"},
      {"level l\nmodel l d box 1,1,1 t 8 1,2,3 marker=1,0,0,0\n", "marker= takes ID:X,Y,Z"},
      {"level l\nmodel l d box 1,1,1 t 8 1,2,3 centre=255,0,0\n", "the box within 256 of the origin"},
      {"level l\nmodel l d panel 1,1,1 t 8 1,2,3 surface=metal\n", "a panel has no collision faces"},
      {"level l\nriotdoortune l d p soon - -\n", "a riot door's tune is LEVEL CLASS PANELCLASS HACKTIME"},
      {"level l\nriotdoortune l d p 2 -\n", "a riot door's tune is LEVEL CLASS PANELCLASS HACKTIME"},
      // ---- end of box placement, markers and riot doors ----
      // ---- team bases and flags ----
      {"level l\nteambasetune l b 2.5 1\nclass b behavior=teambase level=l\n", nullptr},
      {"level l\nteambasetune l b 0 1\n", "a team base's tune is LEVEL CLASS RADIUS TEAM"},
      {"level l\nteambasetune l b 2.5 2\n", "a team base's tune is LEVEL CLASS RADIUS TEAM"},
      {"level l\nteambasetune l b 2.5\n", "a team base's tune is LEVEL CLASS RADIUS TEAM"},
      {"level l\nteambasetune l b 2.5 1 use_b\nclass b behavior=demolitionbase level=l\n", nullptr},
      {"level l\nteambasetune l b 2.5 1 use_b more\n", "a team base's tune is LEVEL CLASS RADIUS TEAM [PROMPT]"},
      {"level l\nassaultbasetune l b 100 1 0 - use_b\nclass b behavior=assaultbase level=l\n", nullptr},
      {"level l\nassaultbasetune l b 100 1 0 s use_b more\n", "an assault base's tune is LEVEL CLASS HEALTH"},
      {"level l\nassaultpointtune l p 1 use_p\nclass p behavior=assaultpoint level=l\n", nullptr},
      {"level l\nassaultpointtune l p 1 use_p more\n", "a capture point's tune is LEVEL CLASS SECONDS [PROMPT]"},
      {"level l\nmpgame m 4,10,8,10,8,10 2,20,4,20,4,20 1,1,1,1 1,1,1,1 1,1,1,1 1,1,1,1 0.2,10,0.5,2 5,3,5 6,30,0.5,-0.75,0.1 c,4 a,a,a,a,a,a v,v,v,v,v,v,v,v,v,v,v,v f,20,-,12.5\n", nullptr},
      {"level l\nmpgame m 4,10,8,10,8,10 2,20,4,20,4,20 1,1,1,1 1,1,1,1 1,1,1,1 1,1,1,1 0.2,10,0.5,2 5,3,5 6,30,0.5,-0.75,0.1 c,4 a,a,a,a,a,a v,v,v,v,v,v,v,v,v,v,v,v f,20,t\n", "mpgame is MAPLIST"},
      {"level l\nmpgame m 4,10,8,10,8,10 2,20,4,20,4,20 1,1,1,1 1,1,1,1 1,1,1,1 1,1,1,1 0.2,10,0.5,2 5,3,5 6,30,0.5,-0.75,0.1 c,4 a,a,a,a,a,a v,v,v,v,v,v,v,v,v,v,v,v f,-1,t,20\n", "mpgame is MAPLIST"},
      // The bomb's class and times follow the token's: all of them, none
      // negative, the countdown in whole seconds.
      {"level l\nmpgame m 4,10,8,10,8,10 2,20,4,20,4,20 1,1,1,1 1,1,1,1 1,1,1,1 1,1,1,1 0.2,10,0.5,2 5,3,5 6,30,0.5,-0.75,0.1 c,4 a,a,a,a,a,a v,v,v,v,v,v,v,v,v,v,v,v f,20,t,20,b,3,3,20,2,1,30\n", nullptr},
      {"level l\nmpgame m 4,10,8,10,8,10 2,20,4,20,4,20 1,1,1,1 1,1,1,1 1,1,1,1 1,1,1,1 0.2,10,0.5,2 5,3,5 6,30,0.5,-0.75,0.1 c,4 a,a,a,a,a,a v,v,v,v,v,v,v,v,v,v,v,v f,20,t,20,b,3,3,20,2,1\n", "mpgame is MAPLIST"},
      {"level l\nmpgame m 4,10,8,10,8,10 2,20,4,20,4,20 1,1,1,1 1,1,1,1 1,1,1,1 1,1,1,1 0.2,10,0.5,2 5,3,5 6,30,0.5,-0.75,0.1 c,4 a,a,a,a,a,a v,v,v,v,v,v,v,v,v,v,v,v f,20,t,20,b,-3,3,20,2,1,30\n", "mpgame is MAPLIST"},
      {"level l\nmpgame m 4,10,8,10,8,10 2,20,4,20,4,20 1,1,1,1 1,1,1,1 1,1,1,1 1,1,1,1 0.2,10,0.5,2 5,3,5 6,30,0.5,-0.75,0.1 c,4 a,a,a,a,a,a v,v,v,v,v,v,v,v,v,v,v,v f,20,t,20,b,3,3,20,2,1,2.5\n", "mpgame is MAPLIST"},
      // The devices' avatar classes: drone, riot wall, mine, herf barb.
      {"level l\nmpgame m 4,10,8,10,8,10 2,20,4,20,4,20 1,1,1,1 1,1,1,1 1,1,1,1 1,1,1,1 0.2,10,0.5,2 5,3,5 6,30,0.5,-0.75,0.1 c,4 a,a,a,a,a,a v,v,v,v,v,v,v,v,v,v,v,v f,20,t,20 -,-,mine_avatar,-\n", nullptr},
      {"level l\nmpgame m 4,10,8,10,8,10 2,20,4,20,4,20 1,1,1,1 1,1,1,1 1,1,1,1 1,1,1,1 0.2,10,0.5,2 5,3,5 6,30,0.5,-0.75,0.1 c,4 a,a,a,a,a,a v,v,v,v,v,v,v,v,v,v,v,v f,20,t,20,b,3,3,20,2,1,30 d,w,m,b\n", nullptr},
      {"level l\nmpgame m 4,10,8,10,8,10 2,20,4,20,4,20 1,1,1,1 1,1,1,1 1,1,1,1 1,1,1,1 0.2,10,0.5,2 5,3,5 6,30,0.5,-0.75,0.1 c,4 a,a,a,a,a,a v,v,v,v,v,v,v,v,v,v,v,v f,20,t,20 -,-,mine_avatar\n", "[DRONE,WALL,MINE,BARB]"},
      {"level l\nmpgame m 4,10,8,10,8,10 2,20,4,20,4,20 1,1,1,1 1,1,1,1 1,1,1,1 1,1,1,1 0.2,10,0.5,2 5,3,5 6,30,0.5,-0.75,0.1 c,4 a,a,a,a,a,a v,v,v,v,v,v,v,v,v,v,v,v f,20,t,20 -,,m,-\n", "[DRONE,WALL,MINE,BARB]"},
      // The projectile table after the devices: TYPE:CLASS, types 1 to 255;
      // and the projectile type of a missile's or grenade's tune.
      {"level l\nmpgame m 4,10,8,10,8,10 2,20,4,20,4,20 1,1,1,1 1,1,1,1 1,1,1,1 1,1,1,1 0.2,10,0.5,2 5,3,5 6,30,0.5,-0.75,0.1 c,4 a,a,a,a,a,a v,v,v,v,v,v,v,v,v,v,v,v f,20,t,20 -,-,mine_avatar,- 33:r,1:g\n", nullptr},
      {"level l\nmpgame m 4,10,8,10,8,10 2,20,4,20,4,20 1,1,1,1 1,1,1,1 1,1,1,1 1,1,1,1 0.2,10,0.5,2 5,3,5 6,30,0.5,-0.75,0.1 c,4 a,a,a,a,a,a v,v,v,v,v,v,v,v,v,v,v,v f,20,t,20 -,-,mine_avatar,- 0:r\n", "[TYPE:CLASS,...]"},
      {"level l\nmpgame m 4,10,8,10,8,10 2,20,4,20,4,20 1,1,1,1 1,1,1,1 1,1,1,1 1,1,1,1 0.2,10,0.5,2 5,3,5 6,30,0.5,-0.75,0.1 c,4 a,a,a,a,a,a v,v,v,v,v,v,v,v,v,v,v,v f,20,t,20 -,-,mine_avatar,- 256:r\n", "[TYPE:CLASS,...]"},
      {"level l\nmpgame m 4,10,8,10,8,10 2,20,4,20,4,20 1,1,1,1 1,1,1,1 1,1,1,1 1,1,1,1 0.2,10,0.5,2 5,3,5 6,30,0.5,-0.75,0.1 c,4 a,a,a,a,a,a v,v,v,v,v,v,v,v,v,v,v,v f,20,t,20 -,-,mine_avatar,- 33\n", "[TYPE:CLASS,...]"},
      {"level l\nmpgame m 4,10,8,10,8,10 2,20,4,20,4,20 1,1,1,1 1,1,1,1 1,1,1,1 1,1,1,1 0.2,10,0.5,2 5,3,5 6,30,0.5,-0.75,0.1 c,4 a,a,a,a,a,a v,v,v,v,v,v,v,v,v,v,v,v f,20,t,20 -,-,mine_avatar,- 33:\n", "[TYPE:CLASS,...]"},
      {"level l\nmissiletune l r 120 2 600 0 40 - 20 - type=33\nmissiletune l s 120 2 600 0 40 - type=1\n", nullptr},
      {"level l\nmissiletune l r 120 2 600 0 40 - type=0\n", "type 1 to 255"},
      {"level l\ngrenadetune l g 1.5 30 - danger=4 type=7\n", nullptr},
      {"level l\ngrenadetune l g 1.5 30 - type=x\n", "type 1 to 255"},
      // ---- end of team bases and flags ----
      // ---- vehicles ----
      {"level l\nvehicletune l car 1 60 0 1,0.5 - drive horn=h launcher=-:s\n", nullptr},
      {"level l\nvehicletune l car 1 60 0 1,0.5 - launcher=-:\n", "launcher=PROJECTILE[:SOUND]"},
      // A car's suspension damping, only after its drive.
      {"level l\nvehicletune l car 1 60 0 1,0.5 - drive=2,2,1,10 damping=4\n", nullptr},
      {"level l\nvehicletune l car 1 60 0 1,0.5 - damping=4 drive=2,2,1,10\n", "damping=F"},
      {"level l\nvehicletune l car 1 60 0 1,0.5 - drive=2,2,1,10 damping=0\n", "damping=F"},
      {"level l\nvehicletune l tank 3 60 0 1,0.5 - drive damping=4\n", "damping=F"},
      // ---- end of vehicles ----
  };
  const fs::path dir = fs::temp_directory_path() / ("vx_make_disc_level_" + std::to_string(getpid()));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.lines);
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "archive.txt") << "chunkfile Code\n" << c.lines;
    const std::string command = "'" + (boot_test::BuildDir() / "bin" / "make_disc").string() + "' '" +
                                (dir / "disc").string() + "' '" + (dir / "host").string() + "' --archive '/a.arc=" +
                                (dir / "archive.txt").string() + "' 2>&1";
    const support::CommandRun run = support::RunCommand(command);
    const std::string& output = run.output;
    ASSERT_GE(run.status, 0) << output;
    if (c.reason == nullptr) {
      EXPECT_EQ(run.status, 0) << output;
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(output.find(c.reason), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(dir / "disc" / "A.ARC")) << "nothing is written for a refused source";
  }
  fs::remove_all(dir);
}

}  // namespace
