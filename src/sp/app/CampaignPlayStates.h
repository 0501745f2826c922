// campaign's play states: each frame they decide whether the title screen,
// a load prompt or the game flow runs.
//
//   0 start-up (no frame runs), 1 title screen, 2 a load prompt to open,
//   3 the load prompt open, 4 the game flow running, 5 leave.
//
// Start-up ends with one step: 0 becomes 2 (resume a saved game), 3
// (started by the loader: the slot it named is restored, or the game flow
// starts from its first mission), 1 (the game flow's title) or 4. When the
// game flow ends the program goes back to the title, starts the game flow
// again, or hands back to the loader that started it. A game flow or mission
// that cannot be loaded ends the program (status 1) with its name.
#pragma once
#include <cstdint>

#include "app/ProgramParts.h"
#include "sp/app/StartRequest.h"

class GameApplication;

namespace sp {

class FrontEndState;

enum PlayState : int32_t {
  kStateStartUp = 0,
  kStateTitle = 1,
  kStatePromptToOpen = 2,
  kStatePromptOpen = 3,
  kStateFlowRunning = 4,
  kStateLeave = 5,
};

class CampaignPlayStates : public program::PlayStates {
 public:
  // UI events: the start-up profile load (after "loadgame"), the same with
  // the profile's options (after an in-game load request), and the load
  // screen's request to load a saved game.
  static constexpr int32_t kStartupLoadEvent = 102;
  static constexpr int32_t kInGameLoadEvent = 112;
  static constexpr int32_t kLoadRequestEvent = 1104;

  void FirstStep(GameApplication& app) override;
  void Tick(GameApplication& app, float dt) override;
  bool IsMapRunning() const override { return playState_ == kStateFlowRunning; }
  bool IsLeaving() const override { return playState_ == kStateLeave; }
  int32_t GetPlayState() const override { return playState_; }
  void WaitForDiscBeforeExec(GameApplication& app) override;

  // Parses and prepares the start request (start-up): a malformed one ends
  // the program with status 2.
  void ReadStartRequest();
  // Moves the play state on.
  void StepPlayState(GameApplication& app);
  // The loader's options go to the save manager (start-up); a malformed one
  // ends the program with status 2.
  static void HandOverLoaderOptions();
  // The loader's options text (option "options") into the game's options;
  // a malformed one is reported and changes nothing.
  static void ApplyOptionsText(const char* text);

  // A start-up load that cannot resume the chosen game hands back to the
  // loader: the program leaves.
  static void HandBackToLoader();

  // The front-end holder (start-up to shutdown).
  void CreateFrontEnd();
  void DestroyFrontEnd();
  FrontEndState* GetFrontEnd() const { return frontEnd_; }

  const StartRequest& GetStartRequest() const { return request_; }
  StartRequest& StartRequestForTest() { return request_; }
  void SetPlayState(int32_t state) { playState_ = state; }
  bool IsResumePrompt() const { return resumePrompt_; }

 private:
  void StartFlow(const FlowRequest& request);
  // The game flow ended: back to the title, again from the start, or to the
  // loader.
  void LeaveFlow(GameApplication& app, bool fromStart);
  void RunFrame(GameApplication& app, float dt, bool flowStep);

  StartRequest request_;
  // The request that showed the title, while a game flow chosen there runs:
  // when that flow ends the program goes back to the title it came from.
  StartRequest titleRequest_;
  bool fromTitle_ = false;
  int32_t playState_ = kStateStartUp;
  bool resumePrompt_ = false;
  FrontEndState* frontEnd_ = nullptr;  // owned
};

// The installed play states (null outside campaign).
CampaignPlayStates* GetCampaignPlayStates();
void SetCampaignPlayStates(CampaignPlayStates* states);

// The idle time-out of the running game flow when one runs and the start
// request named a game flow, else 0.
float GetIdleTimeout();

// The four memory counters of the current map (art, design, cinematic,
// sound), copied each frame for the statistics display.
const uint32_t* GetMapLoadStats();
void UpdateMapLoadStats();

}  // namespace sp
