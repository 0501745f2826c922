// Tune records the game keeps referenced while it runs: the controller
// configuration ("controller_configuration") and the weapon-ammunition
// table ("gunammolist_net"). Loading one takes a counted reference to the
// record (releasing the one held before); a missing record leaves none.
#pragma once
#include "foundation/RefObject.h"

class ControllerConfig {
 public:
  static void Load();
  // Applies the stored configuration to the controllers; false without one.
  static bool Apply();
  static void Unload();
  static vrk::RefObject* GetRecord();
  // How many times a configuration has been applied.
  static int GetApplyCount();
};

class GunAmmoList {
 public:
  static void Load();
  static void Release();
  static vrk::RefObject* GetRecord();
};
