#include "mp/Announcer.h"

#include <string>
#include <string_view>

#include "foundation/DebugOutput.h"
#include "foundation/WString.h"
#include "game/core/OptionKeys.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/DORef.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/WKHandle.h"
#include "game/objects/GameMessages.h"
#include "game/player/PlayerStats.h"
#include "mp/MPGame.h"
#include "mp/NetMapStateManager.h"
#include "mp/NetObjectManager.h"
#include "net/ddl/GameDDL.h"
#include "platform/StringTable.h"
#include "platform/TuneData.h"
#include "ui/HUDManager.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundManager.h"
#include "world/creatures/CreatureProcess.h"
#include "world/regions/LevelRecordChecks.h"

namespace {

constexpr const char* kTableName = "mp_announce";
constexpr const char* kRecordName = "mpvo";

constexpr const char* kTextIds[MPAnnouncer::kTextCount] = {
    "ctf_you_hasflag", "ctf_you_scores", "htr_you_hunter", "htr_drop",  "htr_reset",
    "dem_you_hasbomb", "dem_reset",      "loadout_0",      "loadout_1", "loadout_2",
    "loadout_3",       "loadout_4",      "loadout_5"};

constexpr const char* kTeamTextIds[MPAnnouncer::kTeamTextCount][2] = {
    {"ctf_pla_hasflag", "ctf_rep_hasflag"},       {"ctf_pla_dropflag", "ctf_rep_dropflag"},
    {"ctf_pla_return", "ctf_rep_return"},         {"ctf_pla_reset", "ctf_rep_reset"},
    {"ctf_pla_scores", "ctf_rep_scores"},         {"tdm_pla_lead", "tdm_rep_lead"},
    {"tat_pla_vulnerable", "tat_rep_vulnerable"}, {"tat_pla_node", "tat_rep_node"},
    {"dem_pla_hasbomb", "dem_rep_hasbomb"},       {"dem_pla_dropbomb", "dem_rep_dropbomb"},
    {"dem_pla_plantbomb", "dem_rep_plantbomb"},   {"dem_pla_defbomb", "dem_rep_defbomb"},
    {"dem_pla_scores", "dem_rep_scores"}};

constexpr const char* kPlayerTextIds[MPAnnouncer::kPlayerTextCount] = {
    "player_joined", "player_left", "player_cheated", "htr_hastoken", "death_unattributed"};

constexpr const char* kDeathIds[MPAnnouncer::kWeaponKinds][2] = {
    {"death_unknown", "death_unknown_ff"},         {"death_carbine", "death_carbine_ff"},
    {"death_rocket", "death_rocket_ff"},           {"death_pistol", "death_pistol_ff"},
    {"death_sniper", "death_sniper_ff"},           {"death_herf", "death_herf_ff"},
    {"death_shotgun", "death_shotgun_ff"},         {"death_flechette", "death_flechette_ff"},
    {"death_raillaser", "death_raillaser_ff"},     {"death_fraggrenade", "death_fraggrenade_ff"},
    {"death_detpack", "death_detpack_ff"},         {"death_gasgrenade", "death_gasgrenade_ff"},
    {"death_melee", "death_melee_ff"}};

// The HUD's two-byte text of a UTF-8 line: characters outside printable
// ASCII show as '?'.
vrk::WString Wide(const vrk::UTF8String& text) {
  std::string ascii;
  const char* p = text.CStr();
  const char* end = p + text.ByteLength();
  while (p != nullptr && p < end) {
    const char* at = p;
    const int n = vrk::UTF8String::Next(p);
    const auto c = static_cast<unsigned char>(*at);
    ascii += n == 1 && c >= 32 && c < 127 ? static_cast<char>(c) : '?';
  }
  return vrk::WString(ascii.c_str(), static_cast<int>(ascii.size()));
}

// The display name of a persona here; empty when it is not.
vrk::UTF8String NameOf(Kit::DOHandle persona) {
  vrk::UTF8String name;
  if (!persona.IsNull()) MPGame::GetPersonaNameAndClan(name, persona);
  return name;
}

// A carrier or persona is the local participant's; a handle without a
// serial is the kit's invalid handle and is nobody's.
bool IsLocal(Kit::DOHandle persona) {
  if (persona.GetSerial() == 0) {
    Kit::SystemError::SignalError(0xE000000Eu);
    return false;
  }
  return persona == NetObjectManager::GetLocalPersona();
}

void Show(int32_t index) {
  if (MPAnnouncer* a = MPAnnouncer::Get()) a->Show(index);
}
void ShowTeam(int32_t index, int32_t team) {
  if (MPAnnouncer* a = MPAnnouncer::Get()) a->ShowTeam(index, team);
}
void Speak(int32_t event) {
  if (MPVOManager* vo = MPVOManager::Get()) vo->PlayEvent(event);
}
void SpeakTeam(int32_t event, int32_t team) {
  if (MPVOManager* vo = MPVOManager::Get()) vo->PlayTeamEvent(event, team);
}

// An objective event about a team: its text and its line.
void TeamEvent(int32_t text, int32_t event, int32_t team) {
  ShowTeam(text, team);
  SpeakTeam(event, team);
}

// A carried objective taken or scored: the local carrier hears about
// itself, everybody else about the team.
void CarrierEvent(Kit::DOHandle carrier, int32_t team, int32_t localText, int32_t localEvent, int32_t teamText,
                  int32_t teamEvent) {
  if (IsLocal(carrier)) {
    Show(localText);
    Speak(localEvent);
  } else {
    TeamEvent(teamText, teamEvent, team);
  }
}

}  // namespace

vrk::UTF8String ReplaceToken(const vrk::UTF8String& text, const char* token, const vrk::UTF8String& value) {
  const std::string_view whole(text.CStr() != nullptr ? text.CStr() : "", static_cast<size_t>(text.ByteLength()));
  const std::string_view t(token != nullptr ? token : "");
  const size_t at = t.empty() ? std::string_view::npos : whole.find(t);
  if (at == std::string_view::npos) return text;
  std::string out(whole.substr(0, at));
  out.append(value.CStr() != nullptr ? value.CStr() : "", static_cast<size_t>(value.ByteLength()));
  out.append(whole.substr(at + t.size()));
  return vrk::UTF8String(out.c_str());
}

int32_t DeathWeaponKind(int32_t weaponId) {
  if (weaponId >= 1 && weaponId <= 8) return weaponId;
  switch (weaponId) {
    case 102: return 9;
    case 105: return 10;
    case 106: return 11;
    case 202: return 12;
    default: return 0;
  }
}

// ---- MPAnnouncer ----

MPAnnouncer::MPAnnouncer() {
  vrk::StringTableType* tables = vrk::StringTableType::s_instance;
  table_ = vrk::RefPtr<vrk::StringTable>(tables != nullptr ? vrk::FindStringTable(tables, vrk::Symbol(kTableName))
                                                           : nullptr);
}

MPAnnouncer::~MPAnnouncer() = default;

void MPAnnouncer::Display(const vrk::Symbol& id, int32_t colour, const vrk::UTF8String* p1,
                          const vrk::UTF8String* p2) {
  vrk::UTF8String text = LookupText(table_.Get(), id);
  if (p1 != nullptr) text = ReplaceToken(text, "%p1", *p1);
  if (p2 != nullptr) text = ReplaceToken(text, "%p2", *p2);
  last_ = text;
  lastColour_ = colour;
  vrk::GetDebugStream().Printf("MPAnnouncer: %s \"%s\"\n", id.GetText(), text.CStr() != nullptr ? text.CStr() : "");
  if (HUDManager* hud = HUDManager::Get()) hud->ShowMessage(Wide(text), colour, 0.0f);
}

void MPAnnouncer::Show(int32_t index) {
  if (index < 0 || index >= kTextCount) return;
  Display(vrk::Symbol(kTextIds[index]), kNeutral, nullptr, nullptr);
}

void MPAnnouncer::ShowTeam(int32_t index, int32_t team) {
  // An event names one of the two teams; anything else has no text.
  if (index < 0 || index >= kTeamTextCount || (team != 0 && team != 1)) return;
  Display(vrk::Symbol(kTeamTextIds[index][team]), team, nullptr, nullptr);
}

void MPAnnouncer::ShowPlayer(int32_t index, const vrk::UTF8String& name) {
  if (index < 0 || index >= kPlayerTextCount) return;
  Display(vrk::Symbol(kPlayerTextIds[index]), kNeutral, &name, nullptr);
}

void MPAnnouncer::ShowUnattributedDeath(const vrk::UTF8String& victim, int32_t colourTeam) {
  Display(vrk::Symbol(kPlayerTextIds[kUnattributedDeath]), colourTeam, &victim, nullptr);
}

void MPAnnouncer::ShowSuicide(const vrk::UTF8String& victim, int32_t colourTeam) {
  Display(vrk::Symbol("death_suicide"), colourTeam, &victim, nullptr);
}

void MPAnnouncer::ShowKill(int32_t kind, const vrk::UTF8String& victim, const vrk::UTF8String& killer,
                           int32_t colourTeam) {
  if (kind < 0 || kind >= kWeaponKinds) kind = 0;
  Display(vrk::Symbol(kDeathIds[kind][0]), colourTeam, &victim, &killer);
}

void MPAnnouncer::ShowTeamKill(int32_t kind, const vrk::UTF8String& victim, const vrk::UTF8String& killer,
                               int32_t colourTeam) {
  if (kind < 0 || kind >= kWeaponKinds) kind = 0;
  Display(vrk::Symbol(kDeathIds[kind][1]), colourTeam, &victim, &killer);
}

// ---- MPVOManager ----

MPVOManager::MPVOManager() {
  vrk::TuneDataType* type = vrk::GetTuneDataType();
  vrk::TuneData* tune = type != nullptr ? vrk::FindTuneData(type, vrk::Symbol(kRecordName)) : nullptr;
  if (tune == nullptr) return;
  const MPVORecord* record = tune->As<MPVORecord>();
  if (record == nullptr) {
    vrk::ReportError("mpvo: the record holds %u bytes, fewer than the %u it needs\n", tune->GetSize(),
                     static_cast<unsigned>(sizeof(MPVORecord)));
    return;
  }
  const vrk::RecordExtent extent(tune);
  for (const auto& pair : record->names)
    for (const MPName& name : pair)
      if (!vrk::NameFits(name, extent, kRecordName)) return;
  tune_ = vrk::RefPtr<vrk::TuneData>(tune);
  record_ = record;
}

MPVOManager::~MPVOManager() { StopPlaying(); }

vrk::SoundInst* MPVOManager::GetPlaying() const { return playing_.Get<vrk::SoundInst>(); }

void MPVOManager::StopPlaying() {
  if (vrk::SoundInst* line = GetPlaying()) {
    line->Stop();
    line->Release();
  }
  playing_.Reset();
}

void MPVOManager::Play(const char* name) {
  if (name == nullptr) return;
  vrk::SoundManager* manager = vrk::GetSoundManager();
  if (manager == nullptr) return;
  vrk::Sound* sound = vrk::Sound::FromDefinition(vrk::SoundManager::FindDefinition(manager, vrk::Symbol(name)));
  vrk::SoundInst* instance = sound != nullptr ? sound->CreateInstance(nullptr) : nullptr;
  if (instance == nullptr) return;
  StopPlaying();
  // The sound system releases a line once it has ended: it is held weakly.
  instance = vrk::Sound::StartAndHandOver(instance, false);
  if (instance != nullptr) playing_ = vrk::WeakRef::To(instance, instance->HandleField());
  vrk::GetDebugStream().Printf("MPVOManager: \"%s\"%s\n", name, instance != nullptr ? "" : " plays nothing");
}

const char* MPVOManager::SelectName(int32_t pair) const {
  if (record_ == nullptr || pair < 0 || pair >= kVOPairCount) return nullptr;
  // Outside a session there is no local persona, and no team.
  const bool team1 =
      NetObjectManager::Exists() && !NetObjectManager::GetLocalPersona().IsNull() && MPGame::GetLocalTeam() == 1;
  return record_->names[pair][team1 ? 1 : 0].get();
}

void MPVOManager::PlayEvent(int32_t event) { Play(SelectName(event)); }

void MPVOManager::PlayTeamEvent(int32_t event, int32_t team) { Play(SelectName(event + (team == 1 ? 1 : 0))); }

void SpeakRoundCountdown(int32_t event) {
  static constexpr int32_t kSecondsLeft[] = {180, 120, 60, 30};
  if (event < 10 || event > 13) return;
  MPVOManager* vo = MPVOManager::Get();
  const char* name = vo != nullptr ? vo->SelectName(kVOThreeMinutes + (event - 10)) : nullptr;
  vrk::GetDebugStream().Printf("MPVOManager: %d seconds left: \"%s\"\n", static_cast<int>(kSecondsLeft[event - 10]),
                               name != nullptr ? name : "");
  if (vo != nullptr) vo->Play(name);
}

// ---- the session object's announcements ----

namespace {

// The match's session object when it is here (looked for quietly: it comes
// some frames after a joiner's session).
const DOSession* SessionHere() {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  return store != nullptr ? dynamic_cast<const DOSession*>(store->Find(Kit::g_hSession.GetHandle())) : nullptr;
}


bool MapRunning() {
  const NetMapStateManager* maps = NetMapStateManager::Get();
  return maps != nullptr && !maps->GetCurrentMap().IsEmpty();
}

// The death's text, then the local player hears of it (its kill count).
void AnnouncedDeath(Kit::DOHandle victim, int32_t victimTeam, Kit::DOHandle killer, int32_t killerTeam, bool penalty,
                    uint32_t detail) {
  MPGame::OnDeath(victim, victimTeam, killer, killerTeam, penalty, static_cast<int32_t>(detail));
  game::KillAnnouncement kill;
  kill.killer.id = killer.GetValue();
  kill.victim.id = victim.GetValue();
  kill.enemyKill = penalty ? 0 : 1;
  kill.friendlyKill = penalty ? 1 : 0;
  kill.weaponId = static_cast<int32_t>(detail);
  // The kill that ends a round comes once the round is over and the
  // player's creature has gone: it still counts for the local killer.
  if (!game::SendGameMessage(vrk::GetPlayerCreature(), kill) && !killer.IsNull() && killer != victim &&
      NetObjectManager::Exists() && killer == NetObjectManager::GetLocalPersona())
    game::CountKill(kill.enemyKill != 0, kill.enemyKill != 0, kill.weaponId);
}

void AnnouncedFlagEvent(uint8_t event, int32_t flagTeam, Kit::DOHandle persona, int32_t team) {
  switch (event) {
    case 0: MPGame::OnFlagTaken(persona, team); break;
    case 1: MPGame::OnFlagCaptured(persona, team); break;
    case 2: MPGame::OnFlagDropped(team); break;
    case 3: MPGame::OnFlagReturned(flagTeam); break;
    case 4: MPGame::OnFlagReset(flagTeam); break;
    default: vrk::ReportError("MPAnnouncer: flag event %u is unknown\n", event); break;
  }
}

void AnnouncedBombEvent(uint8_t event, Kit::DOHandle persona, int32_t team) {
  switch (event) {
    case 0: MPGame::OnBombTaken(persona, team); break;
    case 1: MPGame::OnBombDropped(team); break;
    case 2: MPGame::OnBombPlanted(team); break;
    case 3: MPGame::OnBombDefused(team); break;
    case 4: MPGame::OnBombScored(team); break;
    case 5: MPGame::OnBombReset(); break;
    default: vrk::ReportError("MPAnnouncer: bomb event %u is unknown\n", event); break;
  }
}

void AnnouncedTokenEvent(uint8_t event, Kit::DOHandle persona) {
  switch (event) {
    case 0: MPGame::OnHunterTokenTaken(persona); break;
    case 1: MPGame::OnHunterTokenDropped(); break;
    case 2: MPGame::OnHunterTokenReset(); break;
    default: vrk::ReportError("MPAnnouncer: hunter token event %u is unknown\n", event); break;
  }
}

}  // namespace

// ---- the MPGame event hooks ----

void MPGame::CreateAnnouncer() {
  MPAnnouncer::Create();
  MPVOManager::Create();
  DOSession::SetAnnounceHooks(
      {&MapRunning, &AnnouncedDeath, &MPGame::OnTeamLead, &AnnouncedFlagEvent, &AnnouncedBombEvent,
       &AnnouncedTokenEvent});
}

void MPGame::DestroyAnnouncer() {
  DOSession::SetAnnounceHooks({});
  RoundAnnouncements::Reset();
  MPVOManager::Destroy();
  MPAnnouncer::Destroy();
}

void MPGame::OnPlayerJoined(Kit::DOHandle persona) {
  if (MPAnnouncer* a = MPAnnouncer::Get()) a->ShowPlayer(MPAnnouncer::kJoined, NameOf(persona));
}

void MPGame::OnPlayerLeft(Kit::DOHandle persona) {
  if (MPAnnouncer* a = MPAnnouncer::Get()) a->ShowPlayer(MPAnnouncer::kLeft, NameOf(persona));
}

void MPGame::OnDeath(Kit::DOHandle victim, int32_t victimTeam, Kit::DOHandle killer, int32_t killerTeam,
                     bool friendly, int32_t weaponId) {
  MPAnnouncer* a = MPAnnouncer::Get();
  if (a == nullptr) return;
  const vrk::UTF8String victimName = NameOf(victim);
  if (killer == victim) {
    a->ShowSuicide(victimName, victimTeam);
  } else if (killer.IsNull()) {
    a->ShowUnattributedDeath(victimName, victimTeam);
  } else if (friendly) {
    a->ShowTeamKill(DeathWeaponKind(weaponId), victimName, NameOf(killer), victimTeam);
  } else {
    a->ShowKill(DeathWeaponKind(weaponId), victimName, NameOf(killer), killerTeam);
  }
}

// Level teams (-1) have no leader to name.
void MPGame::OnTeamLead(int32_t team) {
  if (team != 0 && team != 1) return;
  TeamEvent(MPAnnouncer::kTeamLead, kVOTeamLead, team);
}

void MPGame::OnFlagTaken(Kit::DOHandle carrier, int32_t team) {
  CarrierEvent(carrier, team, MPAnnouncer::kCtfYouHaveFlag, kVOYouHaveFlag, MPAnnouncer::kFlagTaken, kVOFlagTaken);
}

void MPGame::OnFlagCaptured(Kit::DOHandle carrier, int32_t team) {
  CarrierEvent(carrier, team, MPAnnouncer::kCtfYouScore, kVOYouCaptured, MPAnnouncer::kFlagScored, kVOFlagCaptured);
}

void MPGame::OnFlagDropped(int32_t team) { TeamEvent(MPAnnouncer::kFlagDropped, kVOFlagDropped, team); }
void MPGame::OnFlagReturned(int32_t team) { TeamEvent(MPAnnouncer::kFlagReturned, kVOFlagReturned, team); }
void MPGame::OnFlagReset(int32_t team) { TeamEvent(MPAnnouncer::kFlagReset, kVOFlagReset, team); }
void MPGame::OnGeneratorVulnerable(int32_t team) {
  TeamEvent(MPAnnouncer::kGeneratorVulnerable, kVOGeneratorVulnerable, team);
}
void MPGame::OnNodeCaptured(int32_t team) { TeamEvent(MPAnnouncer::kNodeCaptured, kVONodeCaptured, team); }

void MPGame::OnHunterTokenTaken(Kit::DOHandle persona) {
  if (IsLocal(persona)) {
    Show(MPAnnouncer::kHunterYou);
    Speak(kVOYouHunter);
    return;
  }
  if (MPAnnouncer* a = MPAnnouncer::Get()) a->ShowPlayer(MPAnnouncer::kHunterHasToken, NameOf(persona));
  Speak(kVOOtherHunter);
}

void MPGame::OnHunterTokenDropped() {
  Show(MPAnnouncer::kHunterDrop);
  Speak(kVOTokenDropped);
}

void MPGame::OnHunterTokenReset() {
  Show(MPAnnouncer::kHunterReset);
  Speak(kVOTokenReset);
}

void MPGame::OnBombTaken(Kit::DOHandle carrier, int32_t team) {
  CarrierEvent(carrier, team, MPAnnouncer::kDemYouHaveBomb, kVOYouHaveBomb, MPAnnouncer::kBombTaken, kVOBombTaken);
}

void MPGame::OnBombDropped(int32_t team) { TeamEvent(MPAnnouncer::kBombDropped, kVOBombDropped, team); }
void MPGame::OnBombPlanted(int32_t team) { TeamEvent(MPAnnouncer::kBombPlanted, kVOBombPlanted, team); }
void MPGame::OnBombDefused(int32_t team) { TeamEvent(MPAnnouncer::kBombDefused, kVOBombDefused, team); }
void MPGame::OnBombScored(int32_t team) { TeamEvent(MPAnnouncer::kBombScored, kVOBombScored, team); }

void MPGame::OnBombReset() {
  Show(MPAnnouncer::kDemReset);
  Speak(kVOBombReset);
}

void MPGame::OnLoadoutAcquired(int32_t loadout) {
  if (loadout >= 0 && loadout < 6) Show(MPAnnouncer::kLoadout0 + loadout);
}

int32_t MPGame::AnnounceRoundWinner(int32_t team) {
  const DOSession* session = SessionHere();
  if (session == nullptr || session->GetGameType() == ddl::kTypeDM) return -1;
  if (team != 0 && team != 1) {
    Speak(kVORoundNoWinner);
    return -1;
  }
  SpeakTeam(kVORoundWinner, team);
  return team;
}

// ---- the rounds ----

namespace {

struct RoundSeen {
  bool known = false;
  int32_t nonce = 0;
  int32_t state = 0;
  bool startToSpeak = false;  // the round's start is spoken once its map is here
};
RoundSeen s_round;

}  // namespace

void RoundAnnouncements::Reset() { s_round = RoundSeen(); }

void RoundAnnouncements::Update() {
  const DOSession* session = SessionHere();
  if (session == nullptr) {
    Reset();
    return;
  }
  const int32_t nonce = session->ds_map.m_loadNonce;
  const int32_t state = session->ds_map.m_roundState;
  const RoundSeen before = s_round;
  s_round = {true, nonce, state, before.startToSpeak && before.nonce == nonce && state == 0};
  // The voice lines live in the map's files: the new round's line waits
  // for its map, which comes after the old one (and its lines) went.
  if (s_round.startToSpeak) {
    const NetMapStateManager* maps = NetMapStateManager::Get();
    if (maps != nullptr && maps->GetLoadedCounter() >= nonce && maps->GetLoadState() == NetMapStateManager::kLoaded) {
      s_round.startToSpeak = false;
      Speak(kVOOther);
    }
  }
  if (!before.known || (before.nonce == nonce && before.state == state)) return;
  if (state == 1) {
    const int32_t team = session->ds_map.m_roundWinnerTeam;
    if (team == 0 || team == 1)
      vrk::GetDebugStream().Printf("RoundAnnouncements: round %d over, won by team %d\n", static_cast<int>(nonce),
                                   static_cast<int>(team));
    else
      vrk::GetDebugStream().Printf("RoundAnnouncements: round %d over, no team won\n", static_cast<int>(nonce));
    MPGame::AnnounceRoundWinner(team);
  } else if (state == 0 && before.nonce != nonce) {
    vrk::GetDebugStream().Printf("RoundAnnouncements: round %d starts\n", static_cast<int>(nonce));
    s_round.startToSpeak = true;
  }
}
