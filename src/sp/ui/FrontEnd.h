// The front end: the title screens before a mission (marketing pages, the
// start screen, the main menu), switched one at a time with a fade through
// the HUD's fader, and the menu events the main menu raises: 603 opens the
// controls screen, 2000 to 2004 start the mission and map of pair k of the
// settings. Settings: the tune record "festartscreens" (offsets below). The
// front end holds the three UI packages it names and the text tables of the
// same names.
//
//     0 value-graph texts (pointer, count at 4; the first drives the HUD
//       alpha)       8 marketing package   12 page records (132 bytes
//       apart), count at 16   20 page seconds   28 leave fade seconds
//    32 leave colour   48 marketing frame
//   180 start cinematic   184 start package   188 start fade-in seconds
//   192 start leave seconds   196 start leave colour   212 start frame
//   344 menu cinematic   348 menu backdrop effect   352 menu package
//   356 idle seconds   360 menu and marketing fade-in seconds
//   364 back seconds   368 back colour   404 idle fade seconds
//   408 idle colour   424 five (mission, map) name pairs   464 menu
//   ("uimenu")   720 menu frame   876 controls fade-in seconds
//   880 attract movie names (pointer, count at 884)
#pragma once
#include <cstdint>

#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "ui/UIRecord.h"

namespace sp {

class FrontEnd {
 public:
  static constexpr int32_t kOpenControlsEvent = 603;
  static constexpr int32_t kFirstMissionEvent = 2000;
  static constexpr int32_t kMissionEvents = 5;
  static constexpr uint32_t kSettingsSize = 888;

  // Entering the title: loads the settings (from the named bigfile
  // "FrontEnd" when there is one) and the three UI packages and registers
  // the events. Without the record (or with one too small) the front end
  // stays off, which is reported: false.
  static bool Init();
  static void Shutdown();
  static void Update(float dt);
  // Starts a switch to that screen type: a fade out to colour over seconds,
  // then the swap and the new screen's fade-in. Dropped when off or while a
  // switch runs.
  static void RequestScreen(const vrk::Symbol& type, const vrk::Vector4& colour, float seconds);
  // The same, queueing the next attract movie at the swap.
  static void RequestScreenAdvancingMovie(const vrk::Symbol& type, const vrk::Vector4& colour, float seconds);
  static bool IsTransitionBusy();
  static bool IsActive();
  static bool IsKeepingMainCinematic();
  static UIRecord GetSettings();
  static bool PushScreen(const vrk::Symbol& type);
  static void PopScreen();
  static void ClearScreens();
  static float GetFadeInTime(const vrk::Symbol& type);
  static void PlayNextAttractMovie();
  static int32_t GetMovieIndex();
};

}  // namespace sp
