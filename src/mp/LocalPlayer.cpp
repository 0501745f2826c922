#include "mp/LocalPlayer.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "app/GameInput.h"
#include "foundation/DebugOutput.h"
#include "game/core/GameTuneRecords.h"
#include "game/menus/ScreenSets.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/MoverMessages.h"
#include "game/player/PlayerStats.h"
#include "kit/Core/Time.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/SelectionIterator.h"
#include "mp/Announcer.h"
#include "mp/GameNetSession.h"
#include "mp/MPGame.h"
#include "mp/NetMapStateManager.h"
#include "mp/NetObjectManager.h"
#include "mp/Network.h"
#include "mp/PlayerEvents.h"
#include "mp/PlayerSpawn.h"
#include "mp/VOIPController.h"
#include "net/ddl/GameDDL.h"
#include "platform/ControllerManager.h"
#include "ui/HUDManager.h"
#include "ui/UIDataStore.h"
#include "ui/UIDialogs.h"
#include "ui/UIEventRegistry.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"

namespace {

IGOLocalPlayer* s_local = nullptr;

constexpr uint32_t kChosenTeamId = 702;
constexpr uint32_t kChosenLoadoutId = 703;
constexpr const char* kPauseScreen = "igmpdeathpausescreen";
constexpr const char* kEndScreen = "igendgamescreen";
// The bomb's exploded state.
constexpr int32_t kBombExploded = 5;
// The round-enter job's failure as the connection check's outcome.
constexpr int32_t kRoundEnterFailed = 5;

template <class T>
T* Find(Kit::DOHandle handle) {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  return store != nullptr && !handle.IsNull() ? dynamic_cast<T*>(store->Find(handle)) : nullptr;
}

const DOSession* Session() { return Find<DOSession>(Kit::g_hSession.GetHandle()); }

int64_t Now() { return Kit::Time::GetTime().GetValue(); }

void Publish(uint32_t id, int32_t value) {
  if (UIDataStore* store = UIDataStore::Get()) store->SetValue(id, new UIIntValue(value));
}

int32_t ReadUI(uint32_t id, int32_t otherwise) {
  UIDataStore* store = UIDataStore::Get();
  const UIIntValue* value = store != nullptr ? store->GetValue(id) : nullptr;
  return value != nullptr ? value->current : otherwise;
}

PlayerState* MapPlayerState() {
  NetMapStateManager* maps = NetMapStateManager::Get();
  return maps != nullptr ? maps->GetPlayerState() : nullptr;
}

bool IsLAN() { return Network::Get() != nullptr && Network::Get()->GetMode() == Network::kModeLAN; }

// The first spawn loadout the session allows (the loadout bits of the
// description name types 4, 5, 0, 1, 3 and 2 in bit order 0 to 5).
int32_t FirstAllowedLoadout() {
  const DOSession* session = Session();
  const uint8_t mask = session != nullptr ? session->ds_desc.m_loadouts : 0xFF;
  static constexpr int kTypeOfBit[6] = {2, 3, 5, 4, 0, 1};
  int32_t best = 0;
  bool found = false;
  for (int bit = 0; bit < 6; ++bit) {
    if ((mask & (1u << bit)) == 0) continue;
    if (!found || kTypeOfBit[bit] < best) best = kTypeOfBit[bit];
    found = true;
  }
  return best;
}

}  // namespace

// ---- the object ----

void IGOLocalPlayer::Create(Kit::DOHandle player) {
  if (s_local != nullptr) return;
  s_local = new IGOLocalPlayer(player);
  // A joiner's participant may come after the session's map: its round
  // starts at once.
  const NetMapStateManager* maps = NetMapStateManager::Get();
  if (maps != nullptr && maps->GetLoadedCounter() >= 0) s_local->OnMapLoaded();
}

void IGOLocalPlayer::Destroy() {
  if (s_local == nullptr) return;
  if (s_local->state_ == kPlaying) s_local->DespawnPlayer();
  s_local->LockGameInput(false);
  if (s_local->pauseMap_ != nullptr) {
    s_local->pauseMap_->Deactivate();
    delete s_local->pauseMap_;
  }
  if (UIDataStore* store = UIDataStore::Get()) {
    store->RemoveValue(kChosenTeamId);
    store->RemoveValue(kChosenLoadoutId);
  }
  delete s_local;
  s_local = nullptr;
}

IGOLocalPlayer* IGOLocalPlayer::Get() { return s_local; }

IGOLocalPlayer::IGOLocalPlayer(Kit::DOHandle player) : player_(player) {
  // Logical 0 is the layout's pause button (the pad's start).
  if (GetControllerManager() != nullptr)
    pauseMap_ = new (InputMap::kCategory) PauseInputMap(ControllerConfig::GetStickLayout());
  loadout_ = FirstAllowedLoadout();
  Publish(kChosenTeamId, MPGame::GetLocalTeam());
  Publish(kChosenLoadoutId, loadout_);
}

void IGOLocalPlayer::NotifyLocalPlayerDied() {
  if (s_local != nullptr) s_local->OnLocalPlayerDied();
}

vrk::Creature* IGOLocalPlayer::GetPlayerCreature() {
  PlayerState* state = MapPlayerState();
  return state != nullptr ? state->GetCreature() : nullptr;
}

void IGOLocalPlayer::SetState(int32_t state) {
  if (state == state_) return;
  Leave(state_);
  if (state == kPlaying) CommitChoice();
  state_ = state;
  Enter(state);
}

void IGOLocalPlayer::Leave(int32_t state) {
  switch (state) {
    case kEntering:
      if (UIDialogs::IsDialogActive()) UIDialogs::CloseDialog();
      roundEnterWait_ = 0.0f;
      break;
    case kChoosing:
      ShowPauseScreen(false);
      readyToSpawn_ = false;
      break;
    case kPlaying:
      ShowPauseScreen(false);
      if (pauseMap_ != nullptr) pauseMap_->Deactivate();
      bombExplodedSeen_ = false;
      DespawnPlayer();
      break;
    case kRoundOver:
      if (statisticsWait_ >= 0.0f) ReportRoundStatistics();
      statisticsWait_ = -1.0f;
      CloseRoundScreens();
      break;
    default:
      break;
  }
}

void IGOLocalPlayer::Enter(int32_t state) {
  switch (state) {
    case kEntering:
      // The back end's round-enter job; the joining dialog stays up a
      // second at least.
      roundEnterWait_ = 1.0f;
      vrk::GetDebugStream().Printf("IGOLocalPlayer: joining the round\n");
      break;
    case kChoosing:
      if (!teamPicked_) {
        PickTeam();
        teamPicked_ = true;
      }
      readyToSpawn_ = false;
      ShowPauseScreen(true);
      // Without the death/pause screen nobody can change the choice: it
      // stands, and the player spawns with it.
      if (!pauseScreenShown_) readyToSpawn_ = true;
      break;
    case kPlaying:
      SpawnPlayer();
      if (pauseMap_ != nullptr) pauseMap_->Activate(0);
      break;
    case kRoundOver:
      // The round's last events reach this station as announcements that
      // may come a frame or more after the round's end (on the master too):
      // the kill that reached the score limit counts for its killer only
      // then. The report waits a second for them (leaving the round's end
      // sooner reports at once).
      statisticsWait_ = kStatisticsWait;
      if (InGameScreens::PushScreen(vrk::Symbol(kEndScreen)))
        vrk::GetDebugStream().Printf("IGOLocalPlayer: the end of the round shows\n");
      else
        vrk::ReportError("IGOLocalPlayer: the end of the round cannot be shown\n");
      break;
    default:
      break;
  }
}

// The next round starts on a bare HUD: the end of the round and whatever
// was opened over it go, so the player's HUD shows again.
void IGOLocalPlayer::CloseRoundScreens() {
  HUDManager* hud = HUDManager::Get();
  const int32_t open = hud != nullptr ? hud->GetScreenCount() : 0;
  InGameScreens::PopScreen();
  if (hud != nullptr) hud->ClearScreens();
  if (open > 0) vrk::GetDebugStream().Printf("IGOLocalPlayer: the round's screens close (%d)\n", static_cast<int>(open));
}

void IGOLocalPlayer::ShowPauseScreen(bool show) {
  if (show && !pauseScreenShown_) {
    LockGameInput(true);
    if (UIDialogs::IsDialogActive()) UIDialogs::CloseDialog();
    pauseScreenShown_ = InGameScreens::PushScreen(vrk::Symbol(kPauseScreen));
    if (!pauseScreenShown_) LockGameInput(false);
  } else if (!show && pauseScreenShown_) {
    if (UIDialogs::IsDialogActive()) UIDialogs::CloseDialog();
    // Down the HUD's stack: a pause screen that is already closing goes by
    // itself (asking for the spawn as it goes).
    HUDManager* hud = HUDManager::Get();
    while (hud != nullptr && hud->PeekTopScreen() != nullptr) {
      UIElement* top = hud->PeekTopScreen();
      const vrk::Symbol* type = top->GetTypeSymbol();
      const bool pause = type != nullptr && *type == vrk::Symbol(kPauseScreen);
      if (pause && top->IsExiting()) break;
      if (pause && InGameScreens::GetPushedCount() > 0) InGameScreens::PopScreen();
      else hud->PopScreen();
    }
    UIEventRegistry::ClearAll();
    pauseScreenShown_ = false;
    LockGameInput(false);
  }
}

// The player's control maps are withdrawn while the screen is up.
void IGOLocalPlayer::LockGameInput(bool lock) {
  if (lock == inputLocked_) return;
  inputLocked_ = lock;
  vrk::GetDebugStream().Printf("IGOLocalPlayer: game input %s\n", lock ? "suspended" : "resumed");
  GameInput* input = GameInput::Get();
  if (input == nullptr) return;
  if (lock) input->Suspend();
  else input->Resume();
}

void IGOLocalPlayer::UpdatePauseButton() {
  const GameInput* input = GameInput::Get();
  if (pauseMap_ == nullptr || input == nullptr || input->GetMode() == GameInput::kModeNone) return;
  if (pauseMap_->WasPressed(0)) ShowPauseScreen(!pauseScreenShown_);
}

void IGOLocalPlayer::OnMapLoaded() {
  game::ClearPlayerStats();
  lastCountdown_ = kNoCountdown;
  const DOSession* session = Session();
  if (session != nullptr && session->ds_map.m_roundState == 1) SetState(kRoundOver);
  else SetState(IsLAN() ? kChoosing : kEntering);
}

void IGOLocalPlayer::OnMapUnloading() {
  if (state_ != kIdle) SetState(kIdle);
}

int32_t IGOLocalPlayer::RequestSpawn() {
  if (state_ == kChoosing) readyToSpawn_ = true;
  return 1;
}

void IGOLocalPlayer::OnLocalPlayerDied() {
  if (state_ == kPlaying) ShowPauseScreen(false);
}

void IGOLocalPlayer::OnMapRestart() {
  if (state_ == kPlaying) SetState(kChoosing);
}

bool IGOLocalPlayer::CanChangeMap() const { return state_ != kEntering; }

void IGOLocalPlayer::ChooseTeam(int32_t team) { Publish(kChosenTeamId, team); }

void IGOLocalPlayer::ChooseLoadout(int32_t loadout) {
  if (loadout < 0 || loadout > 5) return;
  Publish(kChosenLoadoutId, loadout);
}

void IGOLocalPlayer::CommitChoice() {
  if (state_ == kPlaying) return;
  loadout_ = std::clamp(ReadUI(kChosenLoadoutId, loadout_), 0, 5);
  const int32_t team = ReadUI(kChosenTeamId, MPGame::GetLocalTeam());
  if (NetObjectManager::GetGameType() != static_cast<uint32_t>(ddl::kTypeHNT) && (team == 0 || team == 1)) {
    if (game::NetSession* session = game::GetNetSession())
      session->SetPersonaTeam(NetObjectManager::GetLocalPersona().GetValue(), team);
  }
}

// The smaller team; on a tie the low bit of the local DOPlayer's handle.
void IGOLocalPlayer::PickTeam() {
  if (NetObjectManager::GetGameType() == static_cast<uint32_t>(ddl::kTypeHNT)) return;
  int32_t members[2] = {0, 0};
  const Kit::DOHandle local = NetObjectManager::GetLocalPersona();
  for (Kit::SelectionIterator<DOPersona> it(true, true); !it.EndReached(); it.Next()) {
    const DOPersona* persona = it.Current();
    if (persona == nullptr || persona->GetHandle() == local) continue;
    const int32_t team = persona->ds_team.m_value;
    if (team == 0 || team == 1) ++members[team];
  }
  const int32_t team = members[1] < members[0]   ? 1
                       : members[0] < members[1] ? 0
                                                 : static_cast<int32_t>(player_.GetValue() & 1u);
  if (game::NetSession* session = game::GetNetSession()) session->SetPersonaTeam(local.GetValue(), team);
  Publish(kChosenTeamId, team);
  vrk::GetDebugStream().Printf("IGOLocalPlayer: joins team %d\n", static_cast<int>(team));
}

void IGOLocalPlayer::SpawnPlayer() {
  PlayerState* state = MapPlayerState();
  if (state == nullptr) return;
  vrk::Creature* creature = state->Spawn(SpawnRequest{1, MPGame::GetLocalTeam()});
  DOPlayer* player = Find<DOPlayer>(player_);
  if (creature == nullptr || player == nullptr) return;
  const vrk::Vector4& p = creature->GetPosition();
  const float at[3] = {p.x, p.y, p.z};
  doplayer::Spawn(*player, loadout_, at, creature->GetOrientation().z);
  vrk::GetDebugStream().Printf("IGOLocalPlayer: spawns with loadout %d\n", static_cast<int>(loadout_));
}

void IGOLocalPlayer::DespawnPlayer() {
  if (DOPlayer* player = Find<DOPlayer>(player_)) doplayer::Despawn(*player);
  if (PlayerState* state = MapPlayerState()) state->Despawn();
}

// On the LAN there is no back end to take the report: it goes to the log.
void IGOLocalPlayer::ReportRoundStatistics() {
  const DOSession* session = Session();
  const uint32_t mapId = session != nullptr ? static_cast<uint32_t>(session->GetCurrentMap()) : 0;
  const RoundStatistics report =
      BuildRoundStatistics(game::GetPlayerStats(), mapId, RoundOutcome(NetObjectManager::GetLocalPersona()));
  std::string line;
  for (const auto& [key, value] : report) {
    if (value == 0.0f && key != "mapWins") continue;
    char text[64];
    std::snprintf(text, sizeof text, "%s%s %g", line.empty() ? "" : ", ", key.c_str(), static_cast<double>(value));
    line += text;
  }
  vrk::GetDebugStream().Printf("IGOLocalPlayer: round statistics: %s\n", line.c_str());
}

int32_t IGOLocalPlayer::NextCountdownEvent(float t, int32_t& last) {
  static constexpr struct {
    int32_t mark;
    int32_t event;
  } kMarks[] = {{30, 13}, {60, 12}, {120, 11}, {180, 10}};
  if (!(t > 29.5f)) return -1;
  for (const auto& m : kMarks) {
    if (last > m.mark && t > static_cast<float>(m.mark) - 0.5f && t <= static_cast<float>(m.mark)) {
      last = m.mark;
      return m.event;
    }
  }
  return -1;
}

void IGOLocalPlayer::Update(float dt) {
  if (state_ == kEntering) {
    // The back end offers no round-enter job: once the joining dialog's
    // second is up the attempt fails, and the connection check hears why.
    roundEnterWait_ = std::max(roundEnterWait_ - dt, 0.0f);
    if (roundEnterWait_ <= 0.0f) {
      if (UIDialogs::IsDialogActive()) UIDialogs::CloseDialog();
      if (Network* network = Network::Get()) network->StartConnectionHealthCheck(kRoundEnterFailed);
      SetState(kIdle);
    }
  }
  if (state_ == kRoundOver && statisticsWait_ >= 0.0f) {
    statisticsWait_ -= dt;
    if (statisticsWait_ < 0.0f) ReportRoundStatistics();
  }
  const DOSession* session = Session();
  if ((state_ == kIdle || state_ == kChoosing || state_ == kPlaying) && Find<DOPlayer>(player_) != nullptr) {
    const bool bombExploded = MPGame::GetBombState() == kBombExploded;
    if ((state_ == kChoosing || state_ == kPlaying) && session != nullptr && session->ds_map.m_roundState == 1) {
      SetState(kRoundOver);
    } else if (state_ == kPlaying) {
      if (pauseScreenShown_ && InGameScreens::GetPushedCount() == 0) {
        pauseScreenShown_ = false;
        LockGameInput(false);
      }
      UpdatePauseButton();
      if (bombExplodedSeen_) {
        if (!bombExploded) SetState(kChoosing);
      } else if (bombExploded) {
        bombExplodedSeen_ = true;
      }
    } else if (state_ == kChoosing && readyToSpawn_ && !bombExploded) {
      SetState(kPlaying);
    }
    // The team talks among itself while the round runs; everyone together
    // in "dm" and once the round is over.
    VOIPController* voip = VOIPController::Get();
    if (voip != nullptr && session != nullptr)
      voip->SelectChannel(VOIPController::RoundChannel(session->GetGameType(), session->ds_map.m_roundState,
                                                       MPGame::GetLocalTeam()));
  }
  // The round's last minutes are called out once each, in every round
  // (also one that keeps the map it had).
  if (session != nullptr && session->ds_map.m_loadNonce != countdownRound_) {
    countdownRound_ = session->ds_map.m_loadNonce;
    lastCountdown_ = kNoCountdown;
  }
  if (session != nullptr && session->ds_desc.m_nTimeLimit != 0 && session->ds_map.m_roundState == 0) {
    const int32_t event = NextCountdownEvent(SecondsUntil(session->ds_map.m_endTime), lastCountdown_);
    if (event >= 0) SpeakRoundCountdown(event);
  }
}

void IGOLocalPlayer::GetHit(int32_t kind, uint32_t detail, const vrk::Vector4& position, Kit::DOHandle attacker,
                            float amount) {
  vrk::Creature* creature = GetPlayerCreature();
  if (creature == nullptr || (creature->GetStateWord() & vrk::Creature::kSuspended) != 0) return;
  PlayerEvents::HitPlayer(creature, static_cast<int8_t>(kind), amount, detail,
                          vrk::Vector3(position.x, position.y, position.z), attacker);
}

void IGOLocalPlayer::ApplyImpulse(const vrk::Vector3& direction, float magnitude) {
  vrk::Creature* creature = GetPlayerCreature();
  if (creature == nullptr || (creature->GetStateWord() & vrk::Creature::kSuspended) != 0) return;
  game::ImpulseMessage impulse;
  impulse.impulse = vrk::Vector4(direction.x * magnitude, direction.y * magnitude, direction.z * magnitude, 0.0f);
  impulse.point = creature->GetPosition();
  creature->SendMessage(vrk::CreatureMessage(game::ImpulseMessage::kId, game::ImpulseMessage::kMode, &impulse));
}

// ---- round statistics and results ----

RoundStatistics BuildRoundStatistics(const game::PlayerStats& s, uint32_t mapId, int32_t outcome) {
  static constexpr const char* kWeapons[game::PlayerStats::kWeaponSlots] = {
      "Carbine", "RocketLauncher", "Pistol", "Sniper", "Herf", "Shotgun", "Flechette", "RailLaser",
      "FragGrenade", "Detpack", "Melee"};
  static constexpr const char* kBiomods[game::PlayerStats::kBiomodSlots] = {"Invisibility", "Forcefield",
                                                                            "Slowtime", "EStorm", "Vision"};
  RoundStatistics r;
  r.emplace_back("timeAlive", s.timeAlive);
  r.emplace_back("numHitsTaken", static_cast<float>(s.hitsTaken));
  r.emplace_back("numShotsFired", static_cast<float>(s.shotsFired));
  r.emplace_back("numShotsThatHit", static_cast<float>(s.shotsThatHit));
  r.emplace_back("numEnemiesKilled", static_cast<float>(s.enemiesKilled));
  r.emplace_back("numAlliesKilled", static_cast<float>(s.alliesKilled));
  for (int i = 0; i < game::PlayerStats::kWeaponSlots; ++i)
    r.emplace_back(std::string("killsNum") + kWeapons[i], static_cast<float>(s.killsByWeapon[i]));
  for (int i = 0; i < game::PlayerStats::kWeaponSlots; ++i)
    r.emplace_back(std::string("deathsNum") + kWeapons[i], static_cast<float>(s.deathsByWeapon[i]));
  for (int i = 0; i < game::PlayerStats::kBiomodSlots; ++i)
    r.emplace_back(std::string("numUses") + kBiomods[i], static_cast<float>(s.biomodUses[i]));
  r.emplace_back("mapId", static_cast<float>(mapId));
  r.emplace_back("mapWins", static_cast<float>(outcome));
  return r;
}

int32_t RoundOutcomeFor(int32_t gameType, int32_t winnerTeam, Kit::DOHandle winner, Kit::DOHandle persona,
                        int32_t personaTeam) {
  if (ddl::IsTeamGame(gameType)) {
    if (winnerTeam < 0 || winnerTeam > 1) return 2;
    return personaTeam == winnerTeam ? 1 : 0;
  }
  return !persona.IsNull() && persona == winner ? 1 : 0;
}

int32_t RoundOutcome(Kit::DOHandle persona) {
  const DOSession* session = Session();
  const DOPersona* p = Find<DOPersona>(persona);
  if (session == nullptr || p == nullptr) return 0;
  return RoundOutcomeFor(session->GetGameType(), session->ds_map.m_roundWinnerTeam,
                         session->ds_map.m_roundWinnerIndividual, persona, p->ds_team.m_value);
}

int32_t RoundPlacingFor(int32_t gameType, int32_t outcome, int16_t score, int16_t median) {
  if (ddl::IsTeamGame(gameType)) return outcome;
  return score >= median ? 1 : 0;
}

int16_t MedianRoundScore(std::vector<int16_t> scores) {
  if (scores.empty()) return 0;
  std::sort(scores.begin(), scores.end());
  return scores[scores.size() / 2];
}

int16_t MedianRoundScore() {
  const DOSession* session = Session();
  if (session == nullptr) return 0;
  std::vector<int16_t> scores;
  for (Kit::SelectionIterator<DOPersona> it(true, true); !it.EndReached(); it.Next()) {
    if (const DOPersona* p = it.Current())
      scores.push_back(MPGame::GetPlayerScore(session->GetPlayerScores(p->GetHandle()), session->GetGameType()));
  }
  return MedianRoundScore(std::move(scores));
}

void GatherRoundResults(const std::vector<std::string>& queried, std::vector<std::vector<float>>& results) {
  const DOSession* session = Session();
  if (session == nullptr || session->ds_map.m_roundState != 1) return;
  const int16_t median = MedianRoundScore();
  const int32_t type = session->GetGameType();
  for (Kit::SelectionIterator<DOPersona> it(true, true); !it.EndReached(); it.Next()) {
    const DOPersona* p = it.Current();
    if (p == nullptr) continue;
    const std::string name = p->ds_description.m_userName.CStr();
    if (std::find(queried.begin(), queried.end(), name) == queried.end()) continue;
    const ScoreCounters c = session->GetPlayerScores(p->GetHandle());
    const int32_t outcome = RoundOutcome(p->GetHandle());
    const int32_t placing = RoundPlacingFor(type, outcome, MPGame::GetPlayerScore(c, type), median);
    results.push_back({static_cast<float>(c.kills), static_cast<float>(c.deaths), static_cast<float>(outcome),
                       static_cast<float>(placing), static_cast<float>(c.suicides)});
  }
}

// ---- the session clock ----

int64_t MakeSessionTime(float seconds) { return Now() + static_cast<int64_t>(seconds * 1000.0f); }
int64_t MakeSessionTimeMs(int64_t ms) { return Now() + ms; }
float SecondsUntil(int64_t time) { return std::max(static_cast<float>(time - Now()) * 0.001f, 0.0f); }
int64_t MillisecondsUntil(int64_t time) { return std::max<int64_t>(time - Now(), 0); }
bool IsTimePast(int64_t time) { return time < Now(); }
