// Weapon changes: the cycle buttons (continuing from a switch under way),
// the quick-switch memory, a dead player's switch, items, the HUD messages,
// the inventory buttons of the input frame, and the field-of-view zoom.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "WeaponFixture.h"
#include "cinematics/CameraManager.h"
#include "anim/AnimController.h"
#include "anim/ModelAnimQueue.h"
#include "cinematics/CameraSystem.h"
#include "game/player/PlayerStats.h"
#include "game/weapons/WeaponSwitch.h"
#include "game/weapons/WeaponZoom.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/CreatureModel.h"
#include "world/models/ModelSetInst.h"

namespace {

namespace WeaponRecordOffset = game::WeaponRecordOffset;

// Plays what it is asked on every layer and never finishes until told.
class HeldAnimation : public game::PlayerAnimationLink {
 public:
  bool HasAnimation(vrk::Creature*) override { return true; }
  bool Play(vrk::Creature* c, const vrk::Symbol& name, int32_t layer) override {
    layers[{c, layer}] = name;
    finished[{c, layer}] = false;
    return true;
  }
  vrk::Symbol LayerName(vrk::Creature* c, int32_t layer) override { return layers[{c, layer}]; }
  bool LayerFinished(vrk::Creature* c, int32_t layer) override { return finished[{c, layer}]; }
  void ReturnToIdle(vrk::Creature* c, int32_t layer) override { layers[{c, layer}] = vrk::Symbol(); }
  std::map<std::pair<vrk::Creature*, int32_t>, vrk::Symbol> layers;
  std::map<std::pair<vrk::Creature*, int32_t>, bool> finished;
};

class RecordingHud : public game::WeaponHudLink {
 public:
  void ShowWeaponIcon(const vrk::Symbol& icon) override { shown.push_back(icon.GetText()); }
  void ShowText(const char* textId) override { shown.push_back(std::string("text:") + textId); }
  std::vector<std::string> shown;
};

// A camera at a field of view (degrees; negative: it does not answer the
// query) that records every field of view it is sent.
float g_cameraFov = 60.0f;
std::vector<float> g_sentFov;
class FovCamera : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    auto* payload = m.Payload<vrk::CameraFieldOfViewPayload>();
    if (m.GetId() == vrk::kMsgCameraGetFieldOfView && g_cameraFov > 0.0f) {
      payload->degrees = g_cameraFov;
      return true;
    }
    if (m.GetId() == vrk::kMsgCameraSetFieldOfView) {
      g_sentFov.push_back(payload->degrees);
      return true;
    }
    return false;
  }
};
vrk::Behavior* MakeFovCamera(vrk::Creature*) { return new FovCamera; }

constexpr float kHoldTime = 2.0f;  // the tune's quick-switch hold time

class WeaponSwitch : public gametest::WeaponTest {
 protected:
  void Clear() override {
    game::SetWeaponHudLink(nullptr);
    WeaponTest::Clear();
  }
  // Primary weapons 7, 6 and 4 (in cycle order) and item 102, 7 selected.
  game::PlayerBehavior* Armed() {
    LoadWeapons({gametest::ClipWeapon(7, 4), gametest::ClipWeapon(6, 4), gametest::ClipWeapon(4, 4),
                 gametest::ClipWeapon(102, 1), gametest::ClipWeapon(104, 1)});
    tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();
    tune.floats[game::PlayerTuneOffset::kQuickSwitchHoldTime] = kHoldTime;
    game::PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1), &tune);
    p->Data().doPlayer = &network_;
    for (int32_t id : {7, 6, 4, 102}) {
      Give(p, id)->clip = 1;
    }
    p->Data().inventory.primary.selected = 7;
    p->Data().inventory.items.selected = 102;
    return p;
  }
  static void Press(game::PlayerBehavior* p, int button) {
    game::PlayerData& d = p->Data();
    for (uint8_t& b : d.inventoryPressed) b = 0;
    d.inventoryPressed[button] = 1;
    game::CycleWeaponInput(*p);
    d.inventoryPressed[button] = 0;
  }
  static vrk::Creature* Camera() {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("camera");
    setup.mainBehavior = &MakeFovCamera;
    return new vrk::Creature(setup);
  }
};

TEST_F(WeaponSwitch, EachCyclePressDuringASwitchOutStepsOnFromThePendingWeapon) {
  console::test::RunOnEe([this] {
    HeldAnimation anim;
    game::SetPlayerAnimationLink(&anim);
    game::PlayerBehavior* p = Armed();
    game::PlayerData& d = p->Data();
    // Cycle down goes forward (7, 6, 4); cycle up backward.
    const struct {
      int button;
      int presses;
      int32_t expected;
    } cases[] = {{game::kInvCycleDown, 1, 6}, {game::kInvCycleDown, 2, 4}, {game::kInvCycleUp, 2, 6}};
    for (const auto& c : cases) {
      game::CancelActions(d, game::kActionAny);
      d.inventory.primary.selected = 7;
      d.idleTime = 3.0f;
      for (int i = 0; i < c.presses; ++i) {
        Press(p, c.button);
        game::CurrentAction(d)->Update();  // the switch-out animation still runs
      }
      EXPECT_EQ(d.idleTime, 0.0f);
      EXPECT_EQ(game::CurrentAction(d)->PendingWeaponId(), c.expected) << c.presses;
      anim.finished[{p->GetOwner(), 1}] = true;
      game::CurrentAction(d)->Update();
      EXPECT_EQ(d.inventory.primary.selected, c.expected) << c.presses;
    }
  });
}

TEST_F(WeaponSwitch, TheQuickSwitchRemembersOnlyAWeaponHeldLongEnough) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Armed();
    game::PlayerData& d = p->Data();
    // Each row: the remembered weapon before, then switches (target, seconds
    // the weapon left was held) from 7, and the remembered weapon after.
    const struct {
      int32_t before;
      std::vector<std::pair<int32_t, float>> switches;
      int32_t after;
    } cases[] = {
        {4, {{6, 0.5f}, {7, 0.5f}}, 4},         // there and back quickly: unchanged
        {4, {{6, 3.0f}}, 7},                    // 7 held long: remembered
        {4, {{6, 3.0f}, {7, 3.0f}}, 6},         // and back after holding 6: 6
        {4, {{6, 3.0f}, {7, 0.5f}}, 6},         // back to the remembered one: the one left
        {4, {{6, kHoldTime}}, 4},               // exactly the hold time is not above it
        {7, {{7, 0.5f}}, 0},                    // reselecting the remembered weapon forgets it
    };
    for (const auto& c : cases) {
      d.inventory.primary.selected = 7;
      d.lastWeaponId = c.before;
      for (const auto& [id, held] : c.switches) {
        d.timeSinceSwitch = held;
        game::SelectPrimaryWeaponNow(id, p->GetOwner(), d, &p->Tune());
        EXPECT_EQ(d.inventory.primary.selected, id);
        EXPECT_EQ(d.timeSinceSwitch, 0.0f);
      }
      EXPECT_EQ(d.lastWeaponId, c.after) << c.switches.size() << " switches, before " << c.before;
    }
    // The weapons' frame advances the clock.
    d.frameTime = 0.25f;
    game::UpdatePlayerWeapons(*p);
    EXPECT_EQ(d.timeSinceSwitch, 0.25f);
  });
}

TEST_F(WeaponSwitch, ASwitchThatCompletedIsNotCompletedAgainWhenCutShort) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Armed();
    game::PlayerData& d = p->Data();
    d.lastWeaponId = 4;
    game::SwitchPrimary(*p, 6);
    d.actions.front()->Update();  // no animation: completes at once
    ASSERT_TRUE(d.actions.front()->done);
    EXPECT_EQ(d.inventory.primary.selected, 6);
    d.timeSinceSwitch = 5.0f;
    // A new request while the finished half is still listed.
    game::SwitchPrimary(*p, 4);
    EXPECT_EQ(d.timeSinceSwitch, 5.0f) << "6 was not selected a second time";
    EXPECT_EQ(d.lastWeaponId, 4);
    EXPECT_EQ(game::CurrentAction(d)->PendingWeaponId(), 4);
  });
}

TEST_F(WeaponSwitch, SelectingGivesAMissingWeaponLocksReloadsForItemsAndResetsTheZoom) {
  console::test::RunOnEe([this] {
    g_sentFov.clear();
    g_cameraFov = 60.0f;
    game::PlayerBehavior* p = Armed();
    game::PlayerData& d = p->Data();
    d.playerCamera = Camera()->GetWeakRef();
    d.zoomLevel = 2;
    d.reloadRequested = 1;
    d.pendingPrimaryId = 104;
    game::SelectPrimaryWeaponNow(104, p->GetOwner(), d, &p->Tune());
    EXPECT_NE(game::FindWeapon(d.inventory.items, 104), nullptr) << "given on selection";
    EXPECT_EQ(d.inventory.items.selected, 104);
    EXPECT_EQ(d.inventory.reloadLock, 1);
    EXPECT_EQ(d.zoomLevel, 0);
    EXPECT_EQ(g_sentFov, std::vector<float>{-1.0f}) << "the zoom is dropped at once";
    EXPECT_EQ(d.reloadRequested, 0);
    EXPECT_EQ(d.pendingPrimaryId, 0);
    EXPECT_EQ(d.viewModel, nullptr) << "no model while reloads are locked";
    game::SelectPrimaryWeaponNow(6, p->GetOwner(), d, &p->Tune());
    EXPECT_EQ(d.inventory.reloadLock, 0);
    EXPECT_EQ(d.inventory.primary.selected, 6);
    EXPECT_EQ(d.viewModel, nullptr) << "the record names no model class";
  });
}

// Records the selection calls of every weapon made from it.
std::vector<std::string> g_calls;
class RecordingWeapon : public game::Weapon {
 public:
  using Weapon::Weapon;
  void OnSelect(game::PlayerData& pd, vrk::Creature*, const game::PlayerTune*, const game::WeaponRecord&) override {
    g_calls.push_back("select " + std::to_string(id) + (pd.viewModel != nullptr ? " model" : ""));
  }
  void OnDeselect(game::PlayerData&, vrk::Creature*, const game::PlayerTune*, const game::WeaponRecord&) override {
    g_calls.push_back("deselect " + std::to_string(id));
  }
};

TEST_F(WeaponSwitch, TheOldModelGoesAndAModelClassWithoutAnimationGivesNoModel) {
  console::test::RunOnEe([this] {
    tools::WeaponDefinition gun = gametest::ClipWeapon(6, 4);
    gun.names[WeaponRecordOffset::kViewModelClass] = "fpgun";
    LoadWeapons({gametest::ClipWeapon(7, 4), gun});
    loader_.Class("fpgun", tools::ClassTemplate());
    game::PlayerBehavior* p = SpawnArmed();
    game::PlayerData& d = p->Data();
    for (int32_t id : {7, 6}) {
      d.inventory.primary.weapons.emplace_back(
          new RecordingWeapon(game::GetWeaponData(id), &d, &p->Tune(), p->GetOwner()));
    }
    d.inventory.primary.selected = 7;
    vrk::Creature* oldModel = Camera();
    d.viewModel = oldModel;
    g_calls.clear();
    game::SelectPrimaryWeaponNow(6, p->GetOwner(), d, &p->Tune());
    EXPECT_NE(oldModel->GetFlagWord() & (uint64_t{vrk::Creature::kQueuedForDeletion} << 32), 0u);
    EXPECT_EQ(d.viewModel, nullptr) << "the class has no animation controller";
    EXPECT_EQ(g_calls, (std::vector<std::string>{"deselect 7", "select 6"})) << "still selected";
  });
}

// The model class's behaviour gives its creature an animation controller.
class AnimatedModel : public vrk::Behavior {
 public:
  void Initialise(const void*) override {
    vrk::RefPtr<vrk::AnimClass> cls(new vrk::AnimClass);
    cls->AddAnimation(vrk::Symbol("idle"), 1.0f);
    GetOwner()->SetComponent(vrk::kComponentRender,
                             new vrk::CreatureModel(new vrk::ModelSetInst, nullptr, new vrk::AnimController(cls.Get()), 1));
  }
};
vrk::Behavior* MakeAnimatedModel(vrk::Creature*) { return new AnimatedModel; }

TEST_F(WeaponSwitch, AnAnimatedModelClassGivesAFreshModelProcessedEveryFrame) {
  console::test::RunOnEe([this] {
    vrk::BehaviorRegistry::RegisterFactory(vrk::BehaviorRegistry::Get(), vrk::Symbol("fpgunmodel"),
                                           &MakeAnimatedModel);
    tools::WeaponDefinition gun = gametest::ClipWeapon(6, 4);
    gun.names[WeaponRecordOffset::kViewModelClass] = "fpgun";
    gun.ints[WeaponRecordOffset::kModelQueueSelect0] = 1;
    gun.ints[WeaponRecordOffset::kModelQueueSelect3] = 0;
    LoadWeapons({gametest::ClipWeapon(7, 4), gun});
    tools::ClassTemplate model;
    model.behaviorType = "fpgunmodel";
    loader_.Class("fpgun", model);
    game::PlayerBehavior* p = SpawnArmed();
    game::PlayerData& d = p->Data();
    Give(p, 7);
    Give(p, 6);
    d.inventory.primary.selected = 7;
    d.clipIndicatorValue = 5;
    d.weaponSway[1] = vrk::Vector4(0.5f, 0, 0, 0.5f);
    game::SelectPrimaryWeaponNow(6, p->GetOwner(), d, &p->Tune());
    vrk::Creature* first = d.viewModel;
    ASSERT_NE(first, nullptr);
    EXPECT_NE(vrk::GetAnimController(first), nullptr);
    EXPECT_NE(first->GetFlagWord() & (uint64_t{vrk::Creature::kForceProcess | vrk::Creature::kFrameStep} << 32), 0u);
    EXPECT_EQ(d.clipIndicatorValue, -1) << "the clip indicator is redrawn";
    EXPECT_EQ(d.weaponSway[1].x, 0.0f);
    EXPECT_EQ(d.weaponSway[1].w, 1.0f);
    // The record selects queues 0 and 3 (not 1) for the clip weapon.
    const auto queues = [&d] {
      std::string built;
      for (const game::ModelQueueRecord& r : d.modelQueues) built += r.queue != nullptr && r.active ? '1' : '0';
      return built;
    };
    EXPECT_EQ(queues(), "100100");
    // Another user's queue record (4) outlives the model.
    d.modelQueues[4].queue = std::make_unique<vrk::ModelAnimQueue>(nullptr);
    d.modelQueues[4].active = 1;
    // The same weapon again builds a new model and lets the old one go.
    game::EquipViewModel(p->GetOwner(), d, &p->Tune());
    EXPECT_NE(d.viewModel, first);
    EXPECT_NE(first->GetFlagWord() & (uint64_t{vrk::Creature::kQueuedForDeletion} << 32), 0u);
    EXPECT_EQ(queues(), "100110");
    EXPECT_EQ(d.modelQueues[0].queue->GetOwner(), vrk::GetModelSetInst(d.viewModel)) << "on the new model";
    d.frameTime = 0.1f;
    game::UpdateWeaponModel(*p);
    // Selecting an item (reloads locked) leaves no model and no model queues.
    game::SelectPrimaryWeaponNow(102, p->GetOwner(), d, &p->Tune());
    EXPECT_EQ(d.viewModel, nullptr);
    EXPECT_EQ(queues(), "000010");
  });
}

TEST_F(WeaponSwitch, ADeadPlayersSwitchChangesTheSelectionWithoutAnimation) {
  console::test::RunOnEe([this] {
    HeldAnimation anim;
    game::SetPlayerAnimationLink(&anim);
    game::PlayerBehavior* p = Armed();
    game::PlayerData& d = p->Data();
    d.inventory.reloadLock = 1;
    d.health = 0.0f;
    game::SwitchPrimary(*p, 4);
    EXPECT_EQ(d.inventory.primary.selected, 4);
    EXPECT_EQ(d.lastWeaponId, 7);
    EXPECT_EQ(d.inventory.reloadLock, 0);
    EXPECT_TRUE(d.actions.empty());
    EXPECT_TRUE(anim.layers.empty()) << "nothing played";
    d.health = 100.0f;
    game::SwitchPrimary(*p, 6);
    EXPECT_EQ(game::CurrentAction(d)->PendingWeaponId(), 6);
    EXPECT_EQ(d.inventory.primary.selected, 4) << "a live player's switch waits for its animation";
  });
}

TEST_F(WeaponSwitch, ItemsHudMessagesAndTheDeniedCase) {
  console::test::RunOnEe([this] {
    RecordingHud hud;
    game::SetWeaponHudLink(&hud);
    game::PlayerBehavior* p = Armed();
    game::PlayerData& d = p->Data();
    Give(p, 104)->clip = 1;
    Press(p, game::kInvCategoryRight);
    EXPECT_EQ(d.inventory.items.selected, 104);
    ASSERT_EQ(hud.shown.size(), 1u);
    EXPECT_EQ(hud.shown[0], game::WeaponHudIconName(104).GetText());
    Press(p, game::kInvCycleDown);
    EXPECT_EQ(hud.shown.back(), game::WeaponHudIconName(6).GetText());
    // Nothing else to cycle to: denied, nothing queued.
    game::CancelActions(d, game::kActionAny);
    game::ClearWeaponList(d.inventory.primary);
    Give(p, 7);
    d.inventory.primary.selected = 7;
    Press(p, game::kInvCycleUp);
    EXPECT_EQ(hud.shown.back(), "text:player_no_items_in_that_category");
    EXPECT_TRUE(d.actions.empty());
    // No button: nothing.
    const size_t count = hud.shown.size();
    game::CycleWeaponInput(*p);
    EXPECT_EQ(hud.shown.size(), count);
  });
}

TEST_F(WeaponSwitch, TheTwoGuardedSwitchRequests) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Armed();
    game::PlayerData& d = p->Data();
    const struct {
      int32_t id;
      int32_t reloadLock;
      bool ifSelectable;
    } cases[] = {{7, 0, false}, {7, 1, true}, {6, 0, true}, {1, 0, false}};  // 1 is not owned
    for (const auto& c : cases) {
      game::CancelActions(d, game::kActionAny);
      d.inventory.primary.selected = 7;
      d.inventory.reloadLock = c.reloadLock;
      EXPECT_EQ(game::SwitchToPrimaryIfSelectable(*p, c.id), c.ifSelectable) << c.id << " lock " << c.reloadLock;
      EXPECT_EQ(d.actions.empty(), !c.ifSelectable);
    }
    game::CancelActions(d, game::kActionAny);
    EXPECT_FALSE(game::SwitchToPrimaryUnlessBusy(*p, 0));
    game::AppendAction(d, new game::UseItemAction(p->GetOwner(), &d, &p->Tune(), 1.0f));
    EXPECT_FALSE(game::SwitchToPrimaryUnlessBusy(*p, 6)) << "an item use refuses a switch";
    game::CancelActions(d, game::kActionAny);
    EXPECT_TRUE(game::SwitchToPrimaryUnlessBusy(*p, 6));
  });
}

TEST_F(WeaponSwitch, TheInputFrameCarriesTheInventoryButtonEdges) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Armed();
    game::PlayerData& d = p->Data();
    game::PlayerInputFrame f;
    f.inventory[game::kInvCycleDown] = true;
    game::ApplyPlayerInput(d, p->Tune(), f, 0.1f);
    EXPECT_EQ(d.inventoryPressed[game::kInvCycleDown], 1);
    EXPECT_EQ(d.inventoryDown[game::kInvCycleDown], 1);
    game::ApplyPlayerInput(d, p->Tune(), f, 0.1f);
    EXPECT_EQ(d.inventoryPressed[game::kInvCycleDown], 0) << "held, not pressed again";
    EXPECT_EQ(d.inventoryPressed[game::kInvCycleUp], 0);
  });
}

TEST_F(WeaponSwitch, ATimedZoomIsLinearEndsOnItsTargetAndStaysThere) {
  console::test::RunOnEe([this] {
    g_sentFov.clear();
    g_cameraFov = 60.0f;
    game::PlayerBehavior* p = Armed();
    game::PlayerData& d = p->Data();
    d.playerCamera = Camera()->GetWeakRef();
    game::SetZoom(d, 30.0f, 0.25f);
    EXPECT_TRUE(g_sentFov.empty());
    d.frameTime = 0.0625f;
    for (int i = 0; i < 6; ++i) game::UpdateZoom(d);
    EXPECT_EQ(g_sentFov, (std::vector<float>{52.5f, 45.0f, 37.5f, 30.0f}));
    EXPECT_EQ(d.defaultFov, 0.0f) << "the camera answered: nothing to remember";
    // Back to the camera's own view at once.
    g_sentFov.clear();
    d.zoomLevel = 1;
    game::ResetZoom(d);
    EXPECT_EQ(g_sentFov, std::vector<float>{-1.0f});
    game::ResetZoom(d);
    EXPECT_EQ(g_sentFov.size(), 1u) << "no zoom level: nothing to reset";
  });
}

TEST_F(WeaponSwitch, SwitchingOrReloadingReturnsAZoomedCameraToItsOwnView) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Armed();
    game::PlayerData& d = p->Data();
    d.playerCamera = Camera()->GetWeakRef();
    g_cameraFov = 60.0f;
    for (int start : {0, 1}) {
      g_sentFov.clear();
      game::CancelActions(d, game::kActionAny);
      d.zoomLevel = 2;
      d.scoped = 1;
      if (start == 0) {
        game::SwitchPrimary(*p, 6);
      } else {
        game::AppendAction(d, new game::ReloadAction(p->GetOwner(), &d, &p->Tune(), 1.0f));
        game::CurrentAction(d)->Update();
      }
      EXPECT_EQ(d.zoomLevel, 0);
      EXPECT_EQ(d.scoped, 0);
      // Leaving the scope drops the zoom and the camera's override: the
      // camera is only ever sent back to its own view.
      ASSERT_FALSE(g_sentFov.empty());
      for (float fov : g_sentFov) EXPECT_EQ(fov, -1.0f) << (start == 0 ? "switch" : "reload");
    }
  });
}

TEST_F(WeaponSwitch, AZoomFromACameraThatDoesNotAnswerStartsAtTheDefaultAndReturnsToIt) {
  console::test::RunOnEe([this] {
    g_sentFov.clear();
    g_cameraFov = -1.0f;
    game::PlayerBehavior* p = Armed();
    game::PlayerData& d = p->Data();
    d.playerCamera = Camera()->GetWeakRef();
    const float engineDefault = vrk::CameraSystem::GetDefaultFieldOfView();
    game::SetZoom(d, 35.0f, 0.5f);
    EXPECT_EQ(d.zoomStartFov, engineDefault);
    EXPECT_EQ(d.defaultFov, engineDefault);
    d.frameTime = 0.5f;
    game::UpdateZoom(d);
    // Back over time: the camera gives no start, so the override goes at
    // once instead of the view staying zoomed.
    d.zoomTimeLeft = 0.25f;  // as if a transition still ran
    game::SetZoom(d, -1.0f, 0.5f);
    EXPECT_EQ(g_sentFov, (std::vector<float>{35.0f, -1.0f}));
    EXPECT_EQ(d.zoomTimeLeft, 0.0f);
    EXPECT_EQ(d.zoomDuration, 0.0f);
    // Without a camera a transition still counts down, sending nothing.
    g_sentFov.clear();
    d.playerCamera = vrk::WeakRef();
    d.defaultFov = 0.0f;
    game::SetZoom(d, 40.0f, 0.5f);
    game::UpdateZoom(d);
    game::UpdateZoom(d);
    EXPECT_EQ(d.zoomTimeLeft, 0.0f);
    EXPECT_TRUE(g_sentFov.empty());
  });
}

}  // namespace
