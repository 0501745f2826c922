// The game input: the input maps that the player, the vehicles, the menus
// and the chat read, built from the two controller layouts (on foot and
// vehicles), and the text macros that let UI texts show the glyph of the
// control assigned to a logical button or stick.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"
#include "game/core/ControllerLayout.h"
#include "platform/InputMap.h"

// ---- the game's input maps (constructed with their priority) ----

// From the on-foot layout: axes 0-3 (circular pairs (0, 1) response 2 and
// (3, 2) response 1), buttons 1-17 and the player's move buttons 40-43.
class OnFootInputMap : public InputMap {
 public:
  explicit OnFootInputMap(const ControllerLayout& layout);
};
// From the vehicle layout: axes 100-109 (circular pairs (103, 104) response
// 2 and (108, 109) response 1), buttons 100-112, pressure buttons 120 and
// 121 (pressure response 1 for 120).
class VehicleInputMap : public InputMap {
 public:
  explicit VehicleInputMap(const ControllerLayout& layout);
};
// Logical 0: the control of the layout's button `chatId` (2 on foot, 113 in
// vehicles).
class ChatInputMap : public InputMap {
 public:
  static constexpr int32_t kOnFootChatId = 2;
  static constexpr int32_t kVehicleChatId = 113;
  ChatInputMap(const ControllerLayout& layout, int32_t chatId);
};
// Logical 0: the control of the layout's button 0.
class PauseInputMap : public InputMap {
 public:
  explicit PauseInputMap(const ControllerLayout& layout);
};
// Axis buttons (0, 1) on axis 1; controls 0, 1, 5, 4 for logical 0-3.
class KeyboardInputMap : public InputMap {
 public:
  KeyboardInputMap();
};
// The layout's buttons 50-57 and 3, and its axis-button pairs whose two ids
// lie in 50-57.
class InventoryInputMap : public InputMap {
 public:
  explicit InventoryInputMap(const ControllerLayout& layout);
};

// ---- text macros ----

struct InputTextMacro {
  const char* name;
  int32_t id;
  int32_t kind;  // 1 a button, 2 a stick
};
inline constexpr int kOnFootTextMacroCount = 36;
inline constexpr int kVehicleTextMacroCount = 14;
extern const InputTextMacro kOnFootTextMacros[kOnFootTextMacroCount];
extern const InputTextMacro kVehicleTextMacros[kVehicleTextMacroCount];

// The pixmap font's glyph of a pad control (0-15) or stick axis (0-3); -1
// for any other.
int32_t ButtonGlyph(int32_t control);
int32_t StickGlyph(int32_t axis);
// Sets the macro of every row whose id the layout binds (kind 1: its button's
// glyph, kind 2: its stick's; other kinds: the id itself), then re-sorts the
// macro tables. Rows without a binding set nothing.
void BindInputTextMacros(const ControllerLayout& layout, const InputTextMacro* table, int count);

// ---- the game input ----

class GameInput : public InputHeapObject {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemInput;
  enum Mode : int32_t { kModeNone = 0, kModeOnFoot = 1, kModeVehicle = 2 };

  // Builds the maps from the two layouts (on foot first) and binds the text
  // macros of both tables; mode 0, no map active. Nothing when it exists.
  static void Create(const ControllerLayout& onFoot, const ControllerLayout& vehicle);
  static void Destroy();
  static GameInput* Get() { return s_instance; }

  InputMap* GetPlayerMap() const { return onFoot_; }
  InputMap* GetVehicleMap() const { return vehicle_; }
  // The vehicle chat map in vehicle mode, else the on-foot one.
  InputMap* GetChatMap() const { return mode_ == kModeVehicle ? vehicleChat_ : onFootChat_; }

  // Deactivates the maps of the current mode, then, unless suspended,
  // activates those of the new one.
  void SetMode(int32_t mode);
  int32_t GetMode() const { return mode_; }
  // Nested: while suspended no game map is active.
  void Suspend();
  void Resume();
  int32_t GetSuspendCount() const { return suspendCount_; }
  // States 0, 3, 4 and -1 are menu states: entering one suspends, leaving
  // them resumes.
  void SetMenuState(int32_t state);
  // In a network session the talk button works with no control mode too
  // (a match before its map runs): the on-foot chat map stands alone.
  void SetSessionChat(bool on);
  bool GetSessionChat() const { return sessionChat_; }

  // After the player changes the controller configuration.
  void RebuildOnFoot(const ControllerLayout& layout);
  void RebuildVehicle(const ControllerLayout& layout);

  ~GameInput();

 private:
  GameInput(const ControllerLayout& onFoot, const ControllerLayout& vehicle);
  void SetModeMapsActive(int32_t mode, bool active);
  // The maps of a mode built again from the layout (active again when they
  // were), and the macros of its table bound.
  void Rebuild(int32_t mode, const ControllerLayout& layout);

  static GameInput* s_instance;
  int32_t mode_ = kModeNone;
  int32_t suspendCount_ = 0;
  bool menuFlag_ = false;
  bool sessionChat_ = false;
  InputMap* onFoot_ = nullptr;
  InputMap* vehicle_ = nullptr;
  InputMap* onFootChat_ = nullptr;
  InputMap* vehicleChat_ = nullptr;
};

// The vehicle throttles, 0 ... 1 (pushing the thrust stick forward gives
// negative axis values): forward = min(1, pressure 120 - min(0, axis 100)),
// reverse = min(1, pressure 121 + max(0, axis 100)).
float VehicleForwardThrottle(const InputMap& map);
float VehicleReverseThrottle(const InputMap& map);
