// The game's cinematic host: what a cinematic shows and changes outside the
// engine. It pushes the HUD's "cinematicscreen" while a blocking cinematic
// plays (the HUD owns it) and holds its texts there, fades the screen through the HUD's
// fader, lights flashes through the impact-effect manager, reads the look
// option, and passes mission failures and level switches to the program's
// mission. Around every cinematic it tells the world (0x30004: announced,
// begun, ended), runs the end callbacks game objects register, and gives
// back the creatures it took under cinematic control in the state they had.
#pragma once
#include <cstdint>

#include "cinematics/CinematicHost.h"
#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "foundation/WeakRef.h"
#include "ui/CinematicScreen.h"

// What a cinematic may ask of the program's mission; the programs differ
// here (skirmish has no mission to fail and no level to switch to).
class CinematicMission {
 public:
  virtual ~CinematicMission() = default;
  virtual void MissionFailed() = 0;
  virtual void SwitchLevels(const vrk::Symbol& level) = 0;
};

// A message for the cinematic screen; a hint shows only while the player
// has hints switched on.
struct CinematicMessage : CinematicScreen::Message {
  bool hint = false;
};

class GameCinematicHost : public vrk::CinematicHost, public vrk::CategoryAllocated<GameCinematicHost> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemCinematic;
  // The HUD plane the texts are placed on.
  static constexpr float kHudWidth = 640.0f;
  static constexpr float kHudHeight = 480.0f;
  // The list of end callbacks.
  static constexpr vrk::MemCategory kEndCallbackCategory = vrk::kMemStlList;

  // mission: the program's (not owned; null: mission requests are reported
  // and dropped).
  explicit GameCinematicHost(CinematicMission* mission);
  ~GameCinematicHost() override;

  void OnRequested(vrk::Cinematic* cinematic) override;
  void OnBegin(vrk::Cinematic* cinematic) override;
  void OnEnd(vrk::Cinematic* cinematic) override;
  void MissionFailed() override;
  void SwitchLevels(const vrk::Symbol& level, const vrk::CinematicCommandArgs& args) override;
  void FadeScreen(const vrk::Vector4& colour, float seconds) override;
  void FadeScreenFrom(const vrk::Vector4& colour, float seconds) override;
  void FadeWorld(int32_t mode, const vrk::Vector4& colour, vrk::Creature* creature, float seconds) override;
  void Flash(const vrk::Vector3& position, const vrk::Vector4& colour, bool attached, vrk::Creature* creature,
             float radius, float seconds) override;
  void ShowText(const vrk::CinematicText& text) override;
  // The text for a time (nothing when it is not above 0), its alpha going
  // to value over that time; then it leaves the screen.
  void ShowTimedText(const vrk::CinematicText& text, float seconds, float value);
  // Hands the message to the cinematic screen when it is on top.
  void ShowMessage(const CinematicMessage& message);
  // show: pushes the cinematic screen (as a blocking cinematic does);
  // otherwise pops it when it is on top.
  void ShowCinematicScreen(bool show, uint8_t style = 0);
  void DeleteText(const vrk::Symbol& id, const vrk::CinematicCommandArgs& args) override;
  void FadeText(const vrk::Symbol& id, const vrk::CinematicCommandArgs& args, float seconds, float value) override;
  void ChangeDoor(const vrk::Symbol& door, bool state, const vrk::CinematicCommand& command) override;
  // The game option "invert look".
  bool GetLookSetting() override;

  // The installed host (the cinematic player's event handler) when it is
  // the game's, else null.
  static GameCinematicHost* Get();

  // Takes the live creature of that name (any region) under cinematic
  // control: its state (query 0x70098) is saved the first time in this
  // cinematic, then it gets 0x7001D {0, 0, flag}. The end of the cinematic
  // sends it its saved sides with (status == 3). Nothing when none lives.
  void ControlCreature(const vrk::Symbol& name, bool flag);
  int GetControlledCount() const { return controlled_.GetCount(); }

  // Functions run once, in order, at the end of every cinematic.
  using EndCallback = void (*)();
  void AddEndCallback(EndCallback callback);
  // Removes every entry of the function.
  void RemoveEndCallback(EndCallback callback);
  // Removes the first entry of the function.
  void RemoveEndCallbackEntry(EndCallback callback);
  int GetEndCallbackCount() const { return endCallbacks_.GetCount(); }

  // The cinematic screen when it is the HUD's top screen, else null.
  CinematicScreen* TopScreen() const;

 private:
  struct Controlled {
    vrk::WeakRef creature;
    int32_t status = 0;
    int32_t first = 0;
    int32_t second = 0;
  };

  // Pops the cinematic screen when it is on top.
  void PopScreen();
  // Pushes a fresh cinematic screen in the style (one on top goes first).
  void PushScreen(uint8_t style);
  // The text as the screen shows it, placed on the HUD plane.
  static CinematicScreen::Text ScreenText(const vrk::CinematicText& text);
  // Gives every controlled creature that still lives its saved state back,
  // then forgets them all.
  void RestoreControlled();

  CinematicMission* mission_;
  vrk::Array<EndCallback> endCallbacks_{kEndCallbackCategory};
  vrk::Array<Controlled> controlled_{vrk::kMemCinematic};
};
