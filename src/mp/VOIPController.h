// The voice chat of a multiplayer session: makes the session's three voice
// channels on the host, starts the USB headset, picks the channel the
// local player talks in, runs push-to-talk on the talk button, keeps the
// list of muted players and reports who is talking. It is the voice
// manager's listener.
#pragma once
#include <cstdint>

#include "kit/ObjDup/DOHandle.h"
#include "mp/MuteList.h"
#include "mp/VoiceChatListener.h"

class VOIPController : public VoiceChatListener {
 public:
  enum State : uint32_t {
    kInactive = 0,    // no session
    kNoVoiceChat = 1, // a session without voice chat
    kIdle = 2,
    kPressed = 3,     // waiting out the press delay
    kRequested = 4,   // waiting for a talk stream
    kTalking = 5,
    kReleaseCooldown = 6,
    kTimeoutCooldown = 7,
  };
  static constexpr uint32_t kChannelCount = 3;
  static constexpr int32_t kTalkInput = 0;
  static constexpr uint8_t kVoiceChatFlag = 0x80;
  static constexpr int32_t kTalkSlot = 3;
  static constexpr uint32_t kVolumeEntry = 9;

  // The voice manager, then the controller.
  static void Create();
  static void Destroy();
  static VOIPController* Get() { return s_instance; }
  static const char* ChannelName(uint32_t index);

  void CreateChannels();
  void Start();
  void Stop();
  void ShutdownHeadset();
  void ApplyVolume();
  // 0: "All", 1 and 2: the teams'. The player talks and hears in that one
  // channel. A channel or player that is not here yet (a joiner's first
  // moments) is picked up by a later update; asking again for the channel
  // already wanted changes nothing.
  void SelectChannel(uint32_t index);
  // The channel a round puts the local player in: "All" once the round is
  // over and in "dm", else its team's; "All" for a player without a team.
  static uint32_t RoundChannel(int32_t gameType, int32_t roundState, int32_t team);
  uint32_t GetWantedChannel() const { return wantedChannel_; }
  void MutePersona(Kit::DOHandle persona);
  void UnmutePersona(Kit::DOHandle persona);
  bool IsPersonaMuted(Kit::DOHandle persona);
  bool IsTalking(Kit::DOHandle handle) const { return !handle.IsNull() && talker_ == handle; }
  // Once a frame; the talk button's state comes from the game's input map
  // unless a caller hands it in.
  void Update(float dt);
  void Update(float dt, bool held, bool pressed);

  // Push-to-talk timings, in seconds.
  struct TalkTimes {
    float pressDelay;
    float maxTalk;
    float releaseCooldown;
    float timeoutCooldown;
  };
  // One frame of push-to-talk: the button held and pressed this frame, and
  // whether the voice manager holds a talk stream; true while talking is
  // asked for.
  static bool StepTalk(uint32_t& state, float& timer, float dt, bool held, bool pressed, bool stream,
                       const TalkTimes& times);

  bool IsMuted(Kit::DOHandle player) override { return mute_.Contains(player); }
  bool IsVoiceAllowed() override { return true; }
  void OnTalkStart(Kit::DOHandle owner) override;
  void OnTalkStop(Kit::DOHandle owner) override;

  uint32_t GetState() const { return state_; }
  Kit::DOHandle GetLocalPlayer() const { return localPlayer_; }
  const MuteList& GetMuteList() const { return mute_; }

  ~VOIPController() override;

 private:
  VOIPController();
  void Compact();
  bool TrySelect();
  // The session object's voice chat flag sets the state (2 or 1); false
  // while the session object is not here.
  bool ReadSessionFlag();

  static VOIPController* s_instance;
  uint32_t state_ = kInactive;
  float timer_ = 0.0f;
  Kit::DOHandle localPlayer_;
  uint8_t headsetStarted_ = 0;
  MuteList mute_;
  Kit::DOHandle talker_;
  uint32_t wantedChannel_ = 0;
  float selectRetry_ = 0.0f;
  bool sessionPending_ = false;
};
