#include "mp/VOIPController.h"

#include "app/GameInput.h"
#include "foundation/DebugOutput.h"
#include "game/player/PlayerHUDLink.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/WKHandle.h"
#include "mp/MPGame.h"
#include "mp/MPGameData.h"
#include "mp/NetObjectManager.h"
#include "mp/NetVoiceManager.h"
#include "net/ddl/GameDDL.h"
#include "net/ddl/ScoreRules.h"
#include "ui/UIDataStore.h"
#include "world/creatures/CreatureSound.h"

VOIPController* VOIPController::s_instance = nullptr;

namespace {

struct ChannelRow {
  Kit::WKHandle* handle;
  const char* name;
};
const ChannelRow kChannels[VOIPController::kChannelCount] = {
    {&Kit::g_hVoiceChannelAll, "All"}, {&Kit::g_hVoiceChannelTeam0, "Team0"}, {&Kit::g_hVoiceChannelTeam1, "Team1"}};

// The talk settings; the tune record's when the game has one.
struct TalkSettings {
  float pressDelay = 0.1f;
  float maxTalk = 10.0f;
  float releaseCooldown = 0.25f;
  float timeoutCooldown = 1.0f;
  const char* startSound = nullptr;
  const char* stopSound = nullptr;
};

TalkSettings Settings() {
  TalkSettings s;
  if (const MPGameData* data = MPGame::GetGameData()) {
    s.pressDelay = data->talkPressDelay;
    s.maxTalk = data->talkMaxSeconds;
    s.releaseCooldown = data->talkReleaseCooldown;
    s.timeoutCooldown = data->talkTimeoutCooldown;
    s.startSound = MPGame::GetGameDataText(data->talkStartSound);
    s.stopSound = MPGame::GetGameDataText(data->talkStopSound);
  }
  return s;
}

Kit::DuplicatedObject* Find(Kit::DOHandle handle) {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  return store != nullptr && !handle.IsNull() ? store->Find(handle) : nullptr;
}

// The player of a persona; null outside a session or when there is none.
DOPlayer* FindPlayerOfPersona(Kit::DOHandle persona) {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  if (store == nullptr || persona.IsNull()) return nullptr;
  const Kit::Selection& all = store->GetAllDOs();
  for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) {
    auto* player = dynamic_cast<DOPlayer*>(store->Find(h));
    if (player != nullptr && player->ds_persona.m_hPersona == persona) return player;
  }
  return nullptr;
}

bool InSession() { return Kit::DuplicatedObjectStore::GetInstance() != nullptr && NetObjectManager::Exists(); }

void Feedback(int32_t state, const char* sound) {
  if (game::PlayerHUDLink* hud = game::GetPlayerHUDLink()) hud->SetWeaponSlotState(VOIPController::kTalkSlot, state != 0);
  if (sound != nullptr && sound[0] != '\0') vrk::PlaySound(sound, nullptr);
}

}  // namespace

const char* VOIPController::ChannelName(uint32_t index) {
  return index < kChannelCount ? kChannels[index].name : nullptr;
}

void VOIPController::Create() {
  if (s_instance != nullptr) return;
  NetVoiceManager::Create();
  s_instance = new VOIPController;
}

void VOIPController::Destroy() {
  delete s_instance;
  s_instance = nullptr;
  NetVoiceManager::Destroy();
}

VOIPController::VOIPController() {
  if (NetVoiceManager* manager = NetVoiceManager::Get()) manager->SetListener(this);
}

VOIPController::~VOIPController() {
  NetVoiceManager* manager = NetVoiceManager::Get();
  if (manager == nullptr) return;
  if (manager->GetListener() == this) manager->SetListener(nullptr);
  if (headsetStarted_ != 0) {
    manager->StopHeadset();
    headsetStarted_ = 0;
  }
}

void VOIPController::CreateChannels() {
  NetVoiceManager* manager = NetVoiceManager::Get();
  if (manager == nullptr) return;
  for (const ChannelRow& row : kChannels) manager->CreateChannel(*row.handle, row.name, 1);
}

void VOIPController::Start() {
  NetVoiceManager* manager = NetVoiceManager::Get();
  if (manager == nullptr) return;
  if (headsetStarted_ == 0) {
    if (!manager->StartHeadset()) vrk::GetDebugStream().Printf("VOIPController: no USB headset library\n");
    headsetStarted_ = 1;
  }
  ApplyVolume();
  for (const ChannelRow& row : kChannels) manager->DiscoverChannel(*row.handle);
  mute_.Clear();
  localPlayer_ = NetObjectManager::GetLocalPlayer();
  // Everyone talks in "All" until a round picks a team's channel.
  wantedChannel_ = 0;
  state_ = kNoVoiceChat;
  sessionPending_ = !ReadSessionFlag();
  // The talk button works before a map runs too.
  if (GameInput* input = GameInput::Get()) input->SetSessionChat(true);
}

bool VOIPController::ReadSessionFlag() {
  auto* session = dynamic_cast<DOSession*>(Find(Kit::g_hSession.GetHandle()));
  if (session == nullptr) return false;
  state_ = (session->ds_desc.m_gameModFlags & kVoiceChatFlag) != 0 ? kIdle : kNoVoiceChat;
  if (state_ != kNoVoiceChat) TrySelect();
  return true;
}

void VOIPController::Stop() {
  state_ = kInactive;
  sessionPending_ = false;
  if (GameInput* input = GameInput::Get()) input->SetSessionChat(false);
  mute_.Clear();
  localPlayer_ = Kit::DOHandle();
  talker_ = Kit::DOHandle();
  if (NetVoiceManager* manager = NetVoiceManager::Get()) manager->ReleaseChannel();
}

void VOIPController::ShutdownHeadset() {
  if (headsetStarted_ == 0) return;
  if (NetVoiceManager* manager = NetVoiceManager::Get()) manager->StopHeadset();
  headsetStarted_ = 0;
}

void VOIPController::ApplyVolume() {
  NetVoiceManager* manager = NetVoiceManager::Get();
  UIDataStore* store = UIDataStore::Get();
  const UIFloatValue* volume = store != nullptr ? store->GetFloat(kVolumeEntry) : nullptr;
  if (manager != nullptr && volume != nullptr) manager->SetVolume(volume->current);
}

// The round asks every frame: only a change of channel is acted on here
// (a selection that failed is tried again by the update).
void VOIPController::SelectChannel(uint32_t index) {
  if (index >= kChannelCount || index == wantedChannel_) return;
  wantedChannel_ = index;
  if (state_ != kInactive && state_ != kNoVoiceChat) TrySelect();
}

uint32_t VOIPController::RoundChannel(int32_t gameType, int32_t roundState, int32_t team) {
  if (roundState == 1 || gameType == ddl::kTypeDM) return 0;
  return team == 0 ? 1 : team == 1 ? 2 : 0;
}

bool VOIPController::TrySelect() {
  NetVoiceManager* manager = NetVoiceManager::Get();
  if (manager == nullptr) return false;
  if (localPlayer_.IsNull()) localPlayer_ = NetObjectManager::GetLocalPlayer();
  if (localPlayer_.IsNull()) return false;
  for (const ChannelRow& row : kChannels) manager->DiscoverChannel(*row.handle);
  // The channel left behind says no more who stops talking in it.
  if (!talker_.IsNull() && manager->GetSelectedName() != kChannels[wantedChannel_].name) OnTalkStop(talker_);
  return manager->SelectChannel(kChannels[wantedChannel_].name, localPlayer_);
}

void VOIPController::Compact() {
  MuteList kept;
  for (uint32_t i = 0; i < mute_.GetCount(); ++i) {
    const Kit::DOHandle h = mute_.Get(i);
    if (dynamic_cast<DOPlayer*>(Find(h)) != nullptr) kept.Add(h);
  }
  mute_ = kept;
}

void VOIPController::MutePersona(Kit::DOHandle persona) {
  Compact();
  if (!InSession()) return;
  DOPlayer* player = FindPlayerOfPersona(persona);
  if (player != nullptr && !mute_.IsFull()) mute_.Add(player->GetHandle());
}

void VOIPController::UnmutePersona(Kit::DOHandle persona) {
  if (!InSession()) return;
  DOPlayer* player = FindPlayerOfPersona(persona);
  if (player == nullptr) return;
  for (uint32_t i = 0; i < mute_.GetCount(); ++i)
    if (mute_.Get(i) == player->GetHandle()) mute_.Zero(i);
}

bool VOIPController::IsPersonaMuted(Kit::DOHandle persona) {
  if (!InSession()) return false;
  DOPlayer* player = FindPlayerOfPersona(persona);
  return player != nullptr && mute_.Contains(player->GetHandle());
}

void VOIPController::Update(float dt) {
  const GameInput* input = GameInput::Get();
  // The chat map's logical 0 is the talk button, on foot and in vehicles.
  const auto* map = input != nullptr ? input->GetChatMap() : nullptr;
  Update(dt, map != nullptr && map->IsDown(kTalkInput), map != nullptr && map->WasPressed(kTalkInput));
}

void VOIPController::Update(float dt, bool held, bool pressed) {
  NetVoiceManager* manager = NetVoiceManager::Get();
  if (manager == nullptr) return;
  manager->Update(dt);
  if (state_ == kInactive) return;
  // A joiner's session object may come after the join: voice chat is
  // decided once it is here.
  if (sessionPending_) sessionPending_ = !ReadSessionFlag();
  if (state_ != kNoVoiceChat && manager->GetSelectedName() != kChannels[wantedChannel_].name &&
      (selectRetry_ -= dt) < 0.0f) {
    selectRetry_ = 0.5f;
    TrySelect();
  }
  const TalkSettings s = Settings();
  const bool talk = StepTalk(state_, timer_, dt, held, pressed, manager->HasStream(),
                             {s.pressDelay, s.maxTalk, s.releaseCooldown, s.timeoutCooldown});
  if (talk) {
    manager->StartTalking();
  } else {
    manager->StopTalking();
  }
}

bool VOIPController::StepTalk(uint32_t& state, float& timer, float dt, bool held, bool pressed, bool stream,
                              const TalkTimes& times) {
  bool talk = false;
  switch (state) {
    case kIdle:
      if (pressed) state = kPressed, timer = times.pressDelay;
      break;
    case kPressed:
      if (!held) {
        state = kIdle;
      } else if ((timer -= dt) < 0.0f) {
        state = kRequested;
        talk = true;
      }
      break;
    case kRequested:
      if (!held) {
        state = kIdle;
        break;
      }
      talk = true;
      if (stream) state = kTalking, timer = times.maxTalk;
      break;
    case kTalking:
      if (!stream || !held) {
        state = kReleaseCooldown, timer = times.releaseCooldown;
      } else if ((timer -= dt) < 0.0f) {
        state = kTimeoutCooldown, timer = times.timeoutCooldown;
      } else {
        talk = true;
      }
      break;
    case kReleaseCooldown:
    case kTimeoutCooldown:
      if ((timer -= dt) < 0.0f) state = kIdle;
      break;
    default:
      break;
  }
  return talk;
}

void VOIPController::OnTalkStart(Kit::DOHandle owner) {
  talker_ = owner;
  if (!owner.IsNull() && owner == localPlayer_) Feedback(1, Settings().startSound);
}

void VOIPController::OnTalkStop(Kit::DOHandle owner) {
  if (!owner.IsNull() && owner == localPlayer_) Feedback(0, Settings().stopSound);
  talker_ = Kit::DOHandle();
}
