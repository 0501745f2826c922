#include "app/GameInput.h"

#include <algorithm>

#include "foundation/Symbol.h"
#include "game/player/PlayerInput.h"  // the player's controls
#include "game/cinematics/GameCameraSystem.h"  // the camera's on-foot scheme
#include "game/vehicles/VehicleStation.h"  // the vehicles' controls
#include "render/textures/TextMacros.h"

namespace {

constexpr uint8_t kGameMapPriority = 128;
constexpr uint8_t kChatPriority = 129;
constexpr uint8_t kPausePriority = 160;
constexpr uint8_t kKeyboardPriority = 161;
constexpr uint8_t kInventoryPriority = 162;

constexpr int32_t kKindButton = 1;
constexpr int32_t kKindStick = 2;

void MapButton(InputMap& map, int32_t id, int32_t control) {
  if (control >= 0) map.MapControl(id, control, InputMap::kPlain, 0);
}

void MapLayoutButtons(InputMap& map, const ControllerLayout& layout, int32_t first, int32_t last) {
  for (int32_t id = first; id <= last; ++id) MapButton(map, id, layout.FindButton(id));
}

void MapLayoutAxes(InputMap& map, const ControllerLayout& layout, int32_t first, int32_t last) {
  for (int32_t id = first; id <= last; ++id) {
    const int32_t axis = layout.FindStick(id);
    if (axis >= 0) map.MapAxis(id, axis);
  }
}

void MapFixedControls(InputMap& map, std::initializer_list<int32_t> controls) {
  int32_t id = 0;
  for (int32_t control : controls) MapButton(map, id++, control);
}

}  // namespace

// ---- maps ----

OnFootInputMap::OnFootInputMap(const ControllerLayout& layout) : InputMap(kGameMapPriority) {
  MapLayoutAxes(*this, layout, 0, 3);
  SetControllerAxisCircularPairResponse(0, 1, 2);
  SetControllerAxisCircularPairResponse(3, 2, 1);
  MapLayoutButtons(*this, layout, 1, 17);
  MapLayoutButtons(*this, layout, 40, 43);  // the player's move buttons
}

VehicleInputMap::VehicleInputMap(const ControllerLayout& layout) : InputMap(kGameMapPriority) {
  MapLayoutAxes(*this, layout, 100, 109);
  SetControllerAxisCircularPairResponse(103, 104, 2);
  SetControllerAxisCircularPairResponse(108, 109, 1);
  MapLayoutButtons(*this, layout, 100, 112);
  for (int32_t id : {120, 121}) {
    const int32_t control = layout.FindButton(id);
    if (control >= 0) MapPressure(id, control);
  }
  SetControllerButtonPressureResponse(120, 1);
}

ChatInputMap::ChatInputMap(const ControllerLayout& layout, int32_t chatId) : InputMap(kChatPriority) {
  MapButton(*this, 0, layout.FindButton(chatId));
}

PauseInputMap::PauseInputMap(const ControllerLayout& layout) : InputMap(kPausePriority) {
  MapButton(*this, 0, layout.FindButton(0));
}

KeyboardInputMap::KeyboardInputMap() : InputMap(kKeyboardPriority) {
  MapAxisButtons(0, 1, 1);
  MapFixedControls(*this, {0, 1, 5, 4});
}

InventoryInputMap::InventoryInputMap(const ControllerLayout& layout) : InputMap(kInventoryPriority) {
  MapLayoutButtons(*this, layout, 50, 57);
  MapButton(*this, 3, layout.FindButton(3));
  auto inRange = [](int32_t id) { return id >= 50 && id <= 57; };
  for (int i = 0; i < layout.axisButtons.GetCount(); ++i) {
    const ControllerAxisButtons& p = layout.axisButtons[i];
    if (inRange(p.negative) && inRange(p.positive) && p.axis >= 0) MapAxisButtons(p.negative, p.positive, p.axis);
  }
}

// ---- text macros ----

const InputTextMacro kOnFootTextMacros[kOnFootTextMacroCount] = {
    {"BUT_PauseMenu", 0, 1},
    {"BUT_PlayerInventory", 1, 1},
    {"BUT_PlayerChat", 2, 1},
    {"BUT_PlayerAttack", 3, 1},
    {"BUT_PlayerAltAttack", 4, 1},
    {"BUT_PlayerGrenadeAttack", 5, 1},
    {"BUT_PlayerJump", 6, 1},
    {"BUT_PlayerDuck", 7, 1},
    {"BUT_PlayerAction", 8, 1},
    {"BUT_PlayerAugToggle", 9, 1},
    {"BUT_PlayerScopeZoomIn", 10, 1},
    {"BUT_PlayerInvCategoryLeft", 11, 1},
    {"BUT_PlayerInvCategoryRight", 12, 1},
    {"BUT_PlayerInvCycleUp", 13, 1},
    {"BUT_PlayerInvCycleDown", 14, 1},
    {"BUT_PlayerMeleeDown", 15, 1},
    {"BUT_PlayerMeleePress", 16, 1},
    {"BUT_PlayerLast", 17, 1},
    {"BUT_PlayerForward", 40, 1},
    {"BUT_PlayerBackward", 41, 1},
    {"BUT_PlayerStrafeLeft", 42, 1},
    {"BUT_PlayerStrafeRight", 43, 1},
    {"BUT_InvCategoryLeft", 50, 1},
    {"BUT_InvCategoryRight", 51, 1},
    {"BUT_InvCycleUp", 52, 1},
    {"BUT_InvCycleDown", 53, 1},
    {"BUT_InvCategoryLeftAlt", 54, 1},
    {"BUT_InvCategoryRightAlt", 55, 1},
    {"BUT_InvCycleUpAlt", 56, 1},
    {"BUT_InvCycleDownAlt", 57, 1},
    {"STK_PlayerWalkFwdBack", 0, 2},
    {"STK_PlayerStrafeLeftRight", 1, 2},
    {"STK_PlayerPitchUpDown", 2, 2},
    {"STK_PlayerTurnLeftRight", 3, 2},
    {"STK_MouseLookHorizontal", 40, 2},
    {"STK_MouseLookVertical", 41, 2},
};

const InputTextMacro kVehicleTextMacros[kVehicleTextMacroCount] = {
    {"BUT_VHCL_AttackPrimary", 108, 1},
    {"BUT_VHCL_AttackSecondary", 109, 1},
    {"BUT_VHCL_Accelerate", 120, 1},
    {"BUT_VHCL_BrakeReverse", 121, 1},
    {"STK_VHCL_Thrust", 100, 2},
    {"STK_VHCL_CAR_Steer", 101, 2},
    {"STK_VHCL_TANK_Steer", 102, 2},
    {"STK_VHCL_BOT_Thrust", 103, 2},
    {"STK_VHCL_BOT_Strafe", 104, 2},
    {"STK_VHCL_BOT_Steer", 105, 2},
    {"STK_VHCL_WLKR_Turn", 106, 2},
    {"STK_VHCL_WLKR_Walk", 107, 2},
    {"STK_VHCL_TURRET_Pan", 108, 2},
    {"STK_VHCL_TURRET_Tilt", 109, 2},
};

int32_t ButtonGlyph(int32_t control) {
  static constexpr int32_t kGlyphs[16] = {6161, 6162, 6164, 6163, 6145, 6147, 6146, 6144,
                                          6148, 6149, 6150, 6151, 6169, 6170, 6167, 6168};
  return control >= 0 && control < 16 ? kGlyphs[control] : -1;
}

int32_t StickGlyph(int32_t axis) {
  if (axis == 0 || axis == 1) return 6165;
  if (axis == 2 || axis == 3) return 6166;
  return -1;
}

void BindInputTextMacros(const ControllerLayout& layout, const InputTextMacro* table, int count) {
  for (int i = 0; i < count; ++i) {
    const InputTextMacro& row = table[i];
    int32_t glyph = row.id;
    if (row.kind == kKindStick) {
      glyph = StickGlyph(layout.FindStick(row.id));
    } else if (row.kind == kKindButton) {
      glyph = ButtonGlyph(layout.FindButton(row.id));
    }
    if (glyph >= 0) vrk::SetTextMacro(vrk::Symbol(row.name), glyph, row.kind);
  }
  vrk::SortTextMacros();
}

// ---- the game input ----

GameInput* GameInput::s_instance = nullptr;

GameInput::GameInput(const ControllerLayout& onFoot, const ControllerLayout& vehicle)
    : onFoot_(new (kCategory) OnFootInputMap(onFoot)),
      vehicle_(new (kCategory) VehicleInputMap(vehicle)),
      onFootChat_(new (kCategory) ChatInputMap(onFoot, ChatInputMap::kOnFootChatId)),
      vehicleChat_(new (kCategory) ChatInputMap(vehicle, ChatInputMap::kVehicleChatId)) {}

GameInput::~GameInput() {
  delete onFoot_;
  delete vehicle_;
  delete onFootChat_;
  delete vehicleChat_;
}

// ---- the player's controls ----
namespace {

// What the player reads: the on-foot set of the game input.
class GamePlayerControls : public game::PlayerControls {
 public:
  void SetControlScheme(int32_t set) override {
    GameInput* input = GameInput::Get();
    if (input == nullptr) return;
    input->SetMode(set == 1 ? GameInput::kModeOnFoot : set == 2 ? GameInput::kModeVehicle : GameInput::kModeNone);
  }
  game::PlayerInputFrame ReadFrame() override {
    const GameInput* input = GameInput::Get();
    if (input == nullptr || input->GetMode() != GameInput::kModeOnFoot) return {};
    return game::ReadInputFrame(input->GetPlayerMap());
  }
};
GamePlayerControls s_playerControls;

// What the vehicles read: the vehicle set, while it is the one in use.
class GameVehicleButtons : public game::VehicleButtons {
 public:
  bool IsDown(int32_t button) const override {
    const InputMap* map = Map();
    return map != nullptr && map->IsDown(button);
  }
  float GetAxis(int32_t axis) const override {
    const InputMap* map = Map();
    return map != nullptr ? map->GetAxis(axis) : 0.0f;
  }
  float GetPressure(int32_t button) const override {
    const InputMap* map = Map();
    return map != nullptr ? map->GetPressure(button) : 0.0f;
  }

 private:
  static const InputMap* Map() {
    const GameInput* input = GameInput::Get();
    return input != nullptr && input->GetMode() == GameInput::kModeVehicle ? input->GetVehicleMap() : nullptr;
  }
};
GameVehicleButtons s_vehicleButtons;

}  // namespace
// ---- end of the player's controls ----
// ---- the camera's on-foot scheme ----
namespace {

// The camera mode switches the on-foot controls on when no controls are
// active, or takes them away when they are. A vehicle's controls belong to
// its seat: the camera leaves them alone, so a cinematic that ends while
// the player drives hands the pad back to the car.
void SetOnFootScheme(bool on) {
  GameInput* input = GameInput::Get();
  if (input == nullptr) return;
  if (on && input->GetMode() == GameInput::kModeNone) input->SetMode(GameInput::kModeOnFoot);
  if (!on && input->GetMode() == GameInput::kModeOnFoot) input->SetMode(GameInput::kModeNone);
}

}  // namespace
// ---- end of the camera's on-foot scheme ----

void GameInput::Create(const ControllerLayout& onFoot, const ControllerLayout& vehicle) {
  if (s_instance) return;
  s_instance = new (kCategory) GameInput(onFoot, vehicle);
  game::SetPlayerControls(&s_playerControls);  // the player's controls
  game::GameCameraSystem::SetOnFootScheme(&SetOnFootScheme);  // the camera's on-foot scheme
  game::GetVehicleStation().buttons = &s_vehicleButtons;  // the vehicles' controls
  BindInputTextMacros(onFoot, kOnFootTextMacros, kOnFootTextMacroCount);
  BindInputTextMacros(vehicle, kVehicleTextMacros, kVehicleTextMacroCount);
}

void GameInput::Destroy() {
  if (game::GetPlayerControls() == &s_playerControls) game::SetPlayerControls(nullptr);  // the player's controls
  game::GameCameraSystem::SetOnFootScheme(nullptr);  // the camera's on-foot scheme
  if (game::GetVehicleStation().buttons == &s_vehicleButtons) game::GetVehicleStation().buttons = nullptr;  // the vehicles' controls
  delete s_instance;
  s_instance = nullptr;
}

void GameInput::SetModeMapsActive(int32_t mode, bool active) {
  // The talk button only takes its button in a network session: the
  // layouts share it with an on-foot control that a game without voice
  // keeps.
  InputMap* maps[2] = {nullptr, nullptr};
  if (mode == kModeOnFoot) {
    maps[0] = onFoot_;
    maps[1] = sessionChat_ ? onFootChat_ : nullptr;
  } else if (mode == kModeVehicle) {
    maps[0] = vehicle_;
    maps[1] = sessionChat_ ? vehicleChat_ : nullptr;
  } else if (sessionChat_) {
    maps[1] = onFootChat_;
  }
  for (InputMap* map : maps) {
    if (map == nullptr) continue;
    if (active) {
      map->Activate(0);
    } else {
      map->Deactivate();
    }
  }
}

void GameInput::SetMode(int32_t mode) {
  SetModeMapsActive(mode_, false);
  mode_ = mode;
  if (suspendCount_ == 0) SetModeMapsActive(mode_, true);
}

void GameInput::SetSessionChat(bool on) {
  if (on == sessionChat_) return;
  SetModeMapsActive(mode_, false);
  sessionChat_ = on;
  if (suspendCount_ == 0) SetModeMapsActive(mode_, true);
}

void GameInput::Suspend() {
  if (suspendCount_++ == 0) SetMode(mode_);
}

void GameInput::Resume() {
  // A resume without a suspend would leave the count below 0 and the maps
  // off for good: it is ignored.
  if (suspendCount_ <= 0) return;
  if (--suspendCount_ == 0) SetMode(mode_);
}

void GameInput::SetMenuState(int32_t state) {
  const bool menu = state == 0 || state == 3 || state == 4 || state == -1;
  if (menuFlag_ && !menu) Resume();
  if (!menuFlag_ && menu) Suspend();
  menuFlag_ = menu;
}

void GameInput::Rebuild(int32_t mode, const ControllerLayout& layout) {
  const bool onFoot = mode == kModeOnFoot;
  InputMap*& map = onFoot ? onFoot_ : vehicle_;
  InputMap*& chat = onFoot ? onFootChat_ : vehicleChat_;
  const bool active = map != nullptr && map->IsActive();
  const bool chatAlone = !active && chat != nullptr && chat->IsActive();  // the session's talk button
  delete map;
  delete chat;
  if (onFoot) {
    map = new (kCategory) OnFootInputMap(layout);
  } else {
    map = new (kCategory) VehicleInputMap(layout);
  }
  chat = new (kCategory) ChatInputMap(layout, onFoot ? ChatInputMap::kOnFootChatId : ChatInputMap::kVehicleChatId);
  if (active) SetModeMapsActive(mode, true);
  if (chatAlone) chat->Activate(0);
  if (onFoot) {
    BindInputTextMacros(layout, kOnFootTextMacros, kOnFootTextMacroCount);
  } else {
    BindInputTextMacros(layout, kVehicleTextMacros, kVehicleTextMacroCount);
  }
}

void GameInput::RebuildOnFoot(const ControllerLayout& layout) { Rebuild(kModeOnFoot, layout); }

void GameInput::RebuildVehicle(const ControllerLayout& layout) { Rebuild(kModeVehicle, layout); }

float VehicleForwardThrottle(const InputMap& map) {
  return std::min(1.0f, map.GetPressure(120) - std::min(0.0f, map.GetAxis(100)));
}

float VehicleReverseThrottle(const InputMap& map) {
  return std::min(1.0f, map.GetPressure(121) + std::max(0.0f, map.GetAxis(100)));
}
