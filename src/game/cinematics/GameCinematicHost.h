// The game's cinematic host: what a cinematic shows and changes outside the
// engine. It pushes the HUD's "cinematicscreen" while a blocking cinematic
// plays (the HUD owns it) and holds its texts there, fades the screen through the HUD's
// fader, reads the look option from the UI data store, and passes mission
// failures and level switches to the program's mission.
#pragma once
#include <cstdint>

#include "cinematics/CinematicHost.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "ui/CinematicScreen.h"

// What a cinematic may ask of the program's mission; the programs differ
// here (skirmish has no mission to fail and no level to switch to).
class CinematicMission {
 public:
  virtual ~CinematicMission() = default;
  virtual void MissionFailed() = 0;
  virtual void SwitchLevels(const vrk::Symbol& level) = 0;
};

class GameCinematicHost : public vrk::CinematicHost, public vrk::CategoryAllocated<GameCinematicHost> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemCinematic;
  // The UI data store's look option.
  static constexpr uint32_t kLookSettingId = 6;
  // The HUD plane the texts are placed on.
  static constexpr float kHudWidth = 640.0f;
  static constexpr float kHudHeight = 480.0f;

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
  void DeleteText(const vrk::Symbol& id, const vrk::CinematicCommandArgs& args) override;
  void FadeText(const vrk::Symbol& id, const vrk::CinematicCommandArgs& args, float seconds, float value) override;
  void ChangeDoor(const vrk::Symbol& door, bool state, const vrk::CinematicCommand& command) override;
  bool GetLookSetting() override;

  // The cinematic screen when it is the HUD's top screen, else null.
  CinematicScreen* TopScreen() const;

 private:
  // Pops the cinematic screen when it is on top.
  void PopScreen();

  CinematicMission* mission_;
};
