// Tune records the game keeps referenced while it runs: the controller
// configuration ("controller_configuration") and the weapon-ammunition
// table ("gunammolist_net"). Loading one takes a counted reference to the
// record (releasing the one held before); a missing record leaves none.
#pragma once
#include "foundation/RefObject.h"
#include "game/core/ControllerLayout.h"
#include "game/core/WeaponRecord.h"

class ControllerConfig {
 public:
  // Takes the record and reads the layouts the options choose (below).
  static void Load();
  // Marks the stored configuration as applied; false without one. The
  // application rebuilds the game's input maps from the layouts then.
  static bool Apply();
  static void Unload();
  static vrk::RefObject* GetRecord();
  // How many times a configuration has been applied.
  static int GetApplyCount();
  // The two layouts the game's input is built from: on foot and vehicles
  // (empty without a record, or when a list has no layout that reads).
  static const ControllerLayout& GetStickLayout();
  static const ControllerLayout& GetButtonLayout();
  // The on-foot layout at the index of option 10 (0 when the option is
  // absent; layout 0 when the index is outside the list), read into the
  // on-foot layout above. Null without a record, without on-foot layouts or
  // when the chosen layout does not read.
  static const ControllerLayout* GetActiveOnFootLayout();
  // The same for the vehicle layouts and option 11.
  static const ControllerLayout* GetActiveVehicleLayout();
};

// The weapon list "gunammolist_net" (game/core/WeaponRecord.h).
class GunAmmoList {
 public:
  static void Load();
  static void Release();
  static vrk::RefObject* GetRecord();
  // The weapon table of the held record (read when it is loaded; empty
  // without a record or when the table does not read).
  static const game::WeaponTable& GetTable();
  // The record of a weapon id; empty for id 0 or an id the list lacks.
  static game::WeaponRecord FindWeapon(int32_t id);
};
