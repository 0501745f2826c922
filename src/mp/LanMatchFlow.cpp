#include "mp/LanMatchFlow.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/Thread.h"
#include "kit/PlayStation2/NetConfigEntry.h"
#include "kit/PlayStation2/PS2NetLayer.h"
#include "kit/PlayStation2/PS2Profile.h"
#include "kit/PlayStation2/TarnLink.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/Session/Session.h"
#include "kit/Session/SessionDescription.h"
#include "kit/Session/Station.h"
#include "kit/ObjDup/SelectionIterator.h"
#include "kit/Core/Time.h"
#include "kit/Plugins/Network.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/Plugins/RootTransport.h"
#include "console/net/NetDevice.h"
#include "platform/EngineMain.h"
#include "mp/MPGame.h"
#include "mp/MatchSettings.h"
#include "mp/NetMapStateManager.h"
#include "mp/NetObjectManager.h"
#include "mp/NetVoiceManager.h"
#include "mp/Network.h"
#include "mp/SessionAttributes.h"
#include "mp/VOIPController.h"
#include "mp/ui/MPDeathPauseScreen.h"
#include "net/ddl/GameDDL.h"
#include "net/lobby/LobbyProtocols.h"
#include "net/lobby/LobbyRecords.h"
#include "net/lobby/MatchSearch.h"
#include "online/MPProfiles.h"
#include "online/OnlineService.h"
#include "ui/UIEventRegistry.h"

namespace {

constexpr uint32_t kSearchMs = 1000;

struct Flow {
  LanMatchFlow::State state = LanMatchFlow::kIdle;
  std::string sessionName;  // the session to join
  float leaveAfter = 0.0f;  // seconds in the session; 0: stay
  float nextMapAfter = 0.0f;  // host: seconds on a map; 0: stay
  float onMap = 0.0f;
  std::string mapReport;  // the last reported map and its doors
  float inSession = 0.0f;
  bool hosted = false;
  bool sawMatch = false;  // the session object has been reported
  std::string players;    // the last reported players
  int32_t reportedRound = -1;
  int32_t reportedRoundState = -1;
  std::string finalScores;  // the last reported scores of a round over
  std::string mute;       // the participant to mute, by name
  float respawnAfter = -1.0f;  // seconds on the death/pause screen; below 0: the player's choice
  float onPauseScreen = 0.0f;
  int32_t captureSeconds = 0;  // a statistics capture of that long, once; 0: none
  int32_t captureRound = 0;  // the capture waits for this round (the map counter) or a later one
  bool captured = false;
  bool muted = false;
  std::string voiceMembers;          // the last reported voice channel
  std::string talking = "nobody";    // the last reported talkers
  int32_t pooled = 0;     // the last reported count of pooled DOs
  Kit::CallContext search;
  Kit::SessionDiscoveryTable::DescriptionList found;
  Kit::SessionDescription target;
  Kit::CallContext* leave = nullptr;
  MatchSettings settings;
};

Flow* s_flow = nullptr;

// The death/pause screen's "Continue" (its resume event) once the screen
// has been up for the set time.
void Respawn(Flow& f, float dt) {
  if (f.respawnAfter < 0.0f || MPDeathPauseScreen::GetTop() == nullptr) {
    f.onPauseScreen = 0.0f;
    return;
  }
  f.onPauseScreen += dt;
  if (f.onPauseScreen < f.respawnAfter) return;
  f.onPauseScreen = 0.0f;
  vrk::GetDebugStream().Printf("LanMatchFlow: continues from the death/pause screen\n");
  UIEventRegistry::Dispatch(MPDeathPauseScreen::kResume);
}

void Say(const char* format, const char* text) {
  vrk::GetDebugStream().Printf(format, text);
}

// What keeps a session step the options asked for from running: reported
// as an error (the run then ends with status 1).
void Fail(const char* format, const char* text) { vrk::ReportError(format, text); }

const vrk::CommandLine* Options() { return vrk::CommandLine::s_instance; }

NetProfile LocalProfile() {
  NetProfile profile;
  const MPProfiles* profiles = MPProfiles::Get();
  const MPProfile* current = profiles != nullptr ? profiles->GetCurrent() : nullptr;
  if (current != nullptr && !current->IsDamaged()) profile.name = current->GetAccountName();
  return profile;
}

// "pt 1 gt 0 sl 10 tl 10 gm 128 lo 255 mp 16 mi 1a4 np 1": the byte
// attributes as numbers, the map id as it is kept.
std::string FormatMatchAttributes(const Kit::SessionDescription& description) {
  std::string text;
  for (const char* key : {"pt", "gt", "sl", "tl", "gm", "lo", "mp", "mi", "np"}) {
    char value[256] = {};
    description.GetAttribute(key, value, key[0] == 'm' && key[1] == 'i' ? sizeof value : 2);
    if (!text.empty()) text += ' ';
    text += key;
    text += ' ';
    text += key[0] == 'm' && key[1] == 'i' ? std::string(value[0] ? value : "0")
                                           : std::to_string(static_cast<unsigned>(static_cast<uint8_t>(value[0])));
  }
  return text;
}

void ReportAttributes(const char* what, const Kit::SessionDescription& description) {
  vrk::GetDebugStream().Printf("LanMatchFlow: %s \"%s\" attributes %s\n", what, description.GetSessionName(),
                               FormatMatchAttributes(description).c_str());
}

// The session's participants as names, in store order: the personas that
// have their player here.
std::string ListPlayers(int32_t& count) {
  std::string names;
  count = 0;
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  if (store == nullptr) return names;
  const Kit::Selection& all = store->GetAllDOs();
  std::vector<uint32_t> withPlayer;
  for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) {
    if (const auto* player = dynamic_cast<const DOPlayer*>(store->Find(h)))
      withPlayer.push_back(player->ds_persona.m_hPersona.GetValue());
  }
  for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) {
    const auto* persona = dynamic_cast<const DOPersona*>(store->Find(h));
    if (persona == nullptr || std::find(withPlayer.begin(), withPlayer.end(), h.GetValue()) == withPlayer.end())
      continue;
    ++count;
    if (!names.empty()) names += ", ";
    names += persona->GetShownUserName().CStr();
  }
  return names;
}

// The launchable DOs held here of the participants' pools.
int32_t CountPooledObjects() {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  if (store == nullptr) return 0;
  int32_t n = 0;
  const Kit::Selection& all = store->GetAllDOs();
  for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) {
    const Kit::DuplicatedObject* o = store->Find(h);
    if (dynamic_cast<const DOProjectile*>(o) != nullptr || dynamic_cast<const DOAttackDrones*>(o) != nullptr ||
        dynamic_cast<const DORiotWall*>(o) != nullptr || dynamic_cast<const DOHerfBarb*>(o) != nullptr ||
        dynamic_cast<const DOMine*>(o) != nullptr)
      ++n;
  }
  return n;
}

const DOSession* MatchSession() {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  return store != nullptr ? dynamic_cast<const DOSession*>(store->Find(Kit::g_hSession.GetHandle())) : nullptr;
}

// The well-known objects of the match held here (of the ten the host makes).
int32_t CountMatchObjects() {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  int32_t n = 0;
  for (Kit::WKHandle* h : {&Kit::g_hAssaultBaseTeam0, &Kit::g_hAssaultBaseTeam1, &Kit::g_hAssaultPoints,
                           &Kit::g_hFlagTeam0, &Kit::g_hFlagTeam1, &Kit::g_hHunterToken, &Kit::g_hBomb,
                           &Kit::g_hSession, &Kit::g_hRoundInvite}) {
    if (store != nullptr && store->Find(h->GetHandle()) != nullptr) ++n;
  }
  return n;
}

// The network comes up on the first Ethernet configuration of the card in
// port 0 (the interface is up 50 ms after it is asked); false, said why,
// when there is none or it does not come up within two seconds.
bool NetworkUp() {
  if (PS2NetLayer::GetInterfaceState(nullptr, 0) == PS2NetLayer::kInterfaceConnected) return true;
  if (!PS2NetLayer::LoadConfigurationModules()) {
    Fail("LanMatchFlow: %s\n", "the network configuration modules cannot be loaded");
    return false;
  }
  PS2ProfileList list;
  const int count = PS2ProfileList::Read(&list, 0);
  PS2NetLayer::UnloadConfigurationModules();
  const PS2Profile* chosen = nullptr;
  for (int i = 0; i < count && chosen == nullptr; ++i) {
    if (!list.GetProfile(i)->IsPpp()) chosen = list.GetProfile(i);
  }
  if (chosen == nullptr) {
    Fail("LanMatchFlow: %s\n", "the memory card in slot 1 holds no Ethernet network configuration");
    return false;
  }
  NetConfigEntry entry(chosen->GetName(), chosen->Entry().data.data());
  if (!PS2NetLayer::LoadProfileModules(entry) || PS2NetLayer::InterfaceUp(entry) != 0) {
    Fail("LanMatchFlow: the network configuration \"%s\" is not supported or not connected\n", chosen->GetName());
    return false;
  }
  for (int waited = 0; PS2NetLayer::GetInterfaceState(nullptr, 0) != PS2NetLayer::kInterfaceConnected; waited += 10) {
    if (waited >= 2000) {
      Fail("LanMatchFlow: the network \"%s\" did not come up\n", chosen->GetName());
      return false;
    }
    Kit::Thread::Sleep(10);
  }
  if (Kit::TarnLink::Instance().Init() == 0) return true;
  Fail("LanMatchFlow: the network module does not answer on the network \"%s\"\n", chosen->GetName());
  return false;
}

// The kit listens on its port where it can, and on another where it
// cannot. On the loopback a port already taken means another station (or
// program) on this station's address: the two would never find each other,
// since a LAN search reaches every address of the range but its own. Such a
// station says so and ends. `tried` is whether the kit has tried the port
// (a search listens on it or on another).
bool HasItsPort(bool tried) {
  Kit::Network* kit = Kit::Network::GetInstance();
  const Kit::ObjDupProtocol* protocol = Kit::ObjDupProtocol::GetInstance();
  const uint16_t port = Kit::Network::GetKitPort();
  if (kit == nullptr || protocol == nullptr || !tried || kit->GetRootTransport().IsListening(port)) return true;
  uint32_t address = 0, netmask = 0;
  console::net::InterfaceAddress(&address, &netmask);
  char where[40];
  std::snprintf(where, sizeof where, "%u.%u.%u.%u:%u", static_cast<unsigned>(address >> 24),
                static_cast<unsigned>(address >> 16 & 0xFF), static_cast<unsigned>(address >> 8 & 0xFF),
                static_cast<unsigned>(address & 0xFF), static_cast<unsigned>(port));
  Fail("LanMatchFlow: UDP port %s is taken (another station on this address?): each station needs a card with an "
       "address of its own (tools/make_cards MC_DIR 1 ADDRESS)\n",
       where);
  if (Application* app = GetApplication()) app->Quit();
  return false;
}

void Host(Flow& f, Network& network) {
  f.settings.LoadFromOptions();
  if (f.settings.name.IsEmpty()) f.settings.name = vrk::String("LAN match");
  // Creating the session listens on the port first; trying it here tells a
  // port taken from the other reasons a match cannot be hosted.
  Kit::ObjDupProtocol* protocol = Kit::ObjDupProtocol::GetInstance();
  if (network.GetMode() == Network::kModeLAN && protocol != nullptr && !protocol->ListenOnWellKnownPort() &&
      !HasItsPort(true)) {
    f.state = LanMatchFlow::kFailed;
    return;
  }
  Kit::SessionDescription* description = network.InitMultiplayerSession(f.settings, LocalProfile());
  if (description == nullptr) {
    Say("LanMatchFlow: the match \"%s\" could not be hosted\n", f.settings.name.CStr());
    network.TerminateSession();
    network.StartNetworking();
    f.state = LanMatchFlow::kFailed;
    return;
  }
  if (network.GetMode() != Network::kModeLAN) {
    // An online match is found through the back end: without it there is
    // no match to join, and the hosted session goes again.
    VX2Match match;
    f.settings.WriteMatchRecord(match, description->GetSessionName());
    const OnlineService::Result registered = OnlineService::RegisterMatch(match, description->GetHostStationURL());
    if (registered != OnlineService::kOk) {
      vrk::GetDebugStream().Printf("LanMatchFlow: the match \"%s\" could not be hosted online: %s\n",
                                   f.settings.name.CStr(), OnlineService::GetResultText(registered));
      network.TerminateSession();
      network.StartNetworking();
      f.state = LanMatchFlow::kFailed;
      return;
    }
  }
  f.settings.SaveToOptions();
  f.hosted = true;
  f.state = LanMatchFlow::kInSession;
  ReportAttributes("hosting", *description);
}

void Search(Flow& f, Network& network) {
  if (network.GetMode() != Network::kModeLAN) {
    // Online matches are listed by the back end only. Its search clause is
    // made of numbers: the session's name never goes into it.
    const MatchSearchClause clause{MatchSearchCriteria{}};
    vrk::GetDebugStream().Printf("LanMatchFlow: searching online: %s\n", clause.GetText().CStr());
    std::vector<MatchQueryResult> matches;
    const OnlineService::Result found = OnlineService::FindMatches(clause, &matches);
    if (found != OnlineService::kOk) {
      vrk::GetDebugStream().Printf("LanMatchFlow: \"%s\" cannot be looked for online: %s\n", f.sessionName.c_str(),
                                   OnlineService::GetResultText(found));
      f.state = LanMatchFlow::kFailed;
      return;
    }
  }
  if (f.search.GetState() == Kit::CallContext::kCallInProgress) return;
  for (const Kit::SessionDescription& d : f.found) {
    if (f.sessionName != d.GetSessionName()) continue;
    f.target = d;
    ReportAttributes("joining", d);
    network.JoinLANSession(f.target);
    f.state = LanMatchFlow::kJoining;
    return;
  }
  f.found.clear();
  f.search.Reset();
  const bool started = Kit::Session::FindSessions(&f.search, &f.found, true, kSearchMs);
  const Kit::ObjDupProtocol* protocol = Kit::ObjDupProtocol::GetInstance();
  if (network.GetMode() == Network::kModeLAN && !HasItsPort(started && protocol != nullptr && protocol->IsListening()))
    f.state = LanMatchFlow::kFailed;
}

void FinishJoin(Flow& f, Network& network, Kit::CallContext& call) {
  if (call.GetState() == Kit::CallContext::kCallInProgress) return;
  if (network.FinishJoinSession(LocalProfile())) {
    vrk::GetDebugStream().Printf("LanMatchFlow: joined \"%s\" as station %x\n", f.sessionName.c_str(),
                                 Kit::Station::GetLocalStation().GetValue());
    f.state = LanMatchFlow::kInSession;
    return;
  }
  const bool full = ReadPlayerCountAttribute(f.target) >= ReadMaxPlayersAttribute(f.target);
  vrk::GetDebugStream().Printf("LanMatchFlow: the join of \"%s\" failed%s (outcome %u)\n", f.sessionName.c_str(),
                               full ? ": the session is full" : "", call.GetOutcome().GetCode());
  f.state = LanMatchFlow::kFailed;
}

// What this station sees of the match: the session object once it is
// here, and the players at every change (the host advertises their count).
void Report(Flow& f) {
  const DOSession* session = MatchSession();
  if (session != nullptr && !f.sawMatch) {
    f.sawMatch = true;
    vrk::GetDebugStream().Printf(
        "LanMatchFlow: match objects %d, game type %s, score limit %u, time limit %d ms, players at most %u, maps %u\n",
        static_cast<int>(CountMatchObjects()), GameTypeName(static_cast<uint8_t>(session->ds_desc.m_gameType)),
        session->ds_desc.m_nScoreLimit, static_cast<int>(session->ds_desc.m_nTimeLimit),
        session->ds_desc.m_nMaxPlayers, static_cast<unsigned>(session->ds_desc.m_mapCycle.Size()));
  }
  if (const int32_t pooled = CountPooledObjects(); pooled != f.pooled) {
    f.pooled = pooled;
    vrk::GetDebugStream().Printf("LanMatchFlow: pooled objects %d\n", static_cast<int>(pooled));
  }
  int32_t count = 0;
  const std::string players = ListPlayers(count);
  if (players == f.players) return;
  f.players = players;
  vrk::GetDebugStream().Printf("LanMatchFlow: players %d: %s\n", static_cast<int>(count), players.c_str());
}

// Each participant's score record as the session object holds it here:
// "NAME deaths D kills K penalties P score S", in store order.
std::string ListScores(const DOSession& session) {
  std::string text;
  for (Kit::SelectionIterator<DOPersona> it(true, true); !it.EndReached(); it.Next()) {
    const DOPersona* persona = it.Current();
    if (persona == nullptr) continue;
    const ScoreCounters c = session.GetPlayerScores(persona->GetHandle());
    char line[160];
    std::snprintf(line, sizeof line, "%s%s deaths %d kills %d penalties %d score %d", text.empty() ? "" : ", ",
                  persona->GetShownUserName().CStr(), static_cast<int16_t>(c.deaths),
                  static_cast<int16_t>(c.kills), static_cast<int16_t>(c.suicides),
                  static_cast<int>(session.GetScoreValue(c)));
    text += line;
  }
  return text;
}

// The rounds as the session object shows them here: each round's start
// and end with its winner, and the scores it ended with.
void ReportRound(Flow& f) {
  const DOSession* session = MatchSession();
  if (session == nullptr) return;
  const int32_t round = session->ds_map.m_loadNonce;
  const int32_t state = session->ds_map.m_roundState;
  if (state == 1) {
    const std::string scores = ListScores(*session);
    if (scores != f.finalScores) {
      f.finalScores = scores;
      vrk::GetDebugStream().Printf("LanMatchFlow: round %d scores: %s\n", static_cast<int>(round), scores.c_str());
    }
  }
  if (f.reportedRound == round && f.reportedRoundState == state) return;
  int32_t team = -1;
  const DOPersona* best = nullptr;
  // A winner whose persona is not here yet is named once it arrives.
  if (state != 0 && !MPGame::GetRoundWinnerHere(team, best)) return;
  f.reportedRound = round;
  f.reportedRoundState = state;
  if (state == 0) {
    vrk::GetDebugStream().Printf("LanMatchFlow: round %d running\n", static_cast<int>(round));
    return;
  }
  std::string winner = "nobody";
  if (team == 0 || team == 1)
    winner = "team " + std::to_string(team);
  else if (best != nullptr)
    winner = best->GetShownUserName().CStr();
  vrk::GetDebugStream().Printf("LanMatchFlow: round %d over, won by %s\n", static_cast<int>(round), winner.c_str());
}

// The running map as the match shows it: its session counter and level,
// its registered doors and the door objects of this map and of earlier ones.
void ReportMap(Flow& f) {
  const NetMapStateManager* maps = NetMapStateManager::Get();
  if (maps == nullptr || maps->GetCurrentMap().IsEmpty()) return;
  const int32_t nonce = maps->GetLoadedCounter();
  int32_t bound = 0;
  for (const auto& entry : NetObjectManager::Level().GetDoors()) bound += entry.second.handle.IsNull() ? 0 : 1;
  int32_t current = 0;
  int32_t earlier = 0;
  for (Kit::SelectionIterator<DODoor> it(true, true); !it.EndReached(); it.Next()) {
    if (const DODoor* door = it.Current()) ++(door->ds_type.m_nMapNonce == nonce ? current : earlier);
  }
  char text[256];
  std::snprintf(text, sizeof text, "map %d \"%s\": doors %d (%d with their object), door objects %d, of earlier maps %d",
                static_cast<int>(nonce), maps->GetCurrentMap().GetText(),
                static_cast<int>(NetObjectManager::Level().GetDoors().size()), static_cast<int>(bound),
                static_cast<int>(current), static_cast<int>(earlier));
  if (f.mapReport == text) return;
  f.mapReport = text;
  vrk::GetDebugStream().Printf("LanMatchFlow: %s\n", text);
}

// On the host: after its time on a map the round ends at once; the next
// round, after the pause, plays the next map of the cycle, and every station
// follows the session's map counter.
void AdvanceMap(Flow& f, float dt) {
  const NetMapStateManager* maps = NetMapStateManager::Get();
  if (!f.hosted || f.nextMapAfter <= 0.0f || maps == nullptr || maps->GetCurrentMap().IsEmpty()) return;
  // Only the round's time on its map counts: the pause after a round is
  // not the next map's.
  const DOSession* session = MatchSession();
  if (session == nullptr || session->ds_map.m_roundState != 0 || session->ds_map.m_loadNonce != maps->GetLoadedCounter())
    return;
  f.onMap += dt;
  if (f.onMap < f.nextMapAfter || !session->IsADuplicationMaster()) return;
  f.onMap = 0.0f;
  vrk::GetDebugStream().Printf("LanMatchFlow: the host ends round %d\n", static_cast<int>(session->ds_map.m_loadNonce));
  NetObjectManager::UpdateRounds(true);
}

// A participant's name: its persona's user name as shown ("" when not here).
std::string PersonaName(Kit::DuplicatedObjectStore& store, Kit::DOHandle persona) {
  const auto* p = dynamic_cast<const DOPersona*>(store.Find(persona));
  return p != nullptr ? p->GetShownUserName().CStr() : std::string();
}

// The voice chat as this station has it: the participant the options
// mute (once its player is here), the selected channel's members by name,
// and who is heard talking (a muted talker is not).
void ReportVoice(Flow& f) {
  VOIPController* voip = VOIPController::Get();
  NetVoiceManager* voice = NetVoiceManager::Get();
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  if (voip == nullptr || voice == nullptr || store == nullptr) return;
  std::string talking;
  const Kit::Selection& all = store->GetAllDOs();
  for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) {
    const auto* player = dynamic_cast<const DOPlayer*>(store->Find(h));
    if (player == nullptr) continue;
    const Kit::DOHandle persona = player->ds_persona.m_hPersona;
    const std::string name = PersonaName(*store, persona);
    if (!f.muted && !f.mute.empty() && name == f.mute) {
      voip->MutePersona(persona);
      f.muted = voip->IsPersonaMuted(persona);
      if (f.muted) Say("LanMatchFlow: muted %s\n", name.c_str());
    }
    if (!voip->IsTalking(h) || voip->IsPersonaMuted(persona)) continue;
    if (!talking.empty()) talking += ", ";
    talking += name;
  }
  if (talking.empty()) talking = "nobody";
  if (talking != f.talking) {
    f.talking = talking;
    Say("LanMatchFlow: talking: %s\n", talking.c_str());
  }
  if (voice->GetSelectedName().empty()) return;
  const std::vector<Kit::DOHandle> members = voice->GetMembers();
  std::string line = "\"" + voice->GetSelectedName() + "\" members " + std::to_string(members.size()) + ":";
  for (size_t i = 0; i < members.size(); ++i) {
    const auto* player = dynamic_cast<const DOPlayer*>(store->Find(members[i]));
    const std::string name = player != nullptr ? PersonaName(*store, player->ds_persona.m_hPersona) : std::string();
    char unknown[16];
    std::snprintf(unknown, sizeof unknown, "%x", members[i].GetValue());
    line += (i == 0 ? " " : ", ") + (name.empty() ? std::string(unknown) : name);
  }
  if (line == f.voiceMembers) return;
  f.voiceMembers = line;
  Say("LanMatchFlow: voice channel %s\n", line.c_str());
}

// Once the match's session object is here (and, with a round asked for,
// once that round runs on the loaded map): this station's statistics
// capture of the set length, which goes to the session master as it ends.
void Capture(Flow& f, Network& network) {
  const DOSession* session = MatchSession();
  if (f.captureSeconds <= 0 || f.captured || session == nullptr) return;
  if (f.captureRound > 0) {
    const NetMapStateManager* maps = NetMapStateManager::Get();
    if (maps == nullptr || maps->GetCurrentMap().IsEmpty() || session->ds_map.m_roundState != 0 ||
        session->ds_map.m_loadNonce != maps->GetLoadedCounter() || session->ds_map.m_loadNonce < f.captureRound)
      return;
  }
  f.captured = true;
  vrk::GetDebugStream().Printf("LanMatchFlow: statistics capture for %d s\n", static_cast<int>(f.captureSeconds));
  network.StartStatsCapture(1, Kit::Time::GetTime() + static_cast<int64_t>(f.captureSeconds) * 1000);
}

void StartLeaving(Flow& f, Network& network) {
  f.leave = network.StartTerminateSession();
  f.state = LanMatchFlow::kLeaving;
}

void FinishLeaving(Flow& f, Network& network) {
  if (f.leave != nullptr && f.leave->GetState() == Kit::CallContext::kCallInProgress) return;
  if (f.leave == nullptr || !network.FinishTerminateSession()) {
    // Nothing left to terminate: the kit goes all the same.
    NetObjectManager::Destroy();
    network.StopNetworking();
  }
  f.leave = nullptr;
  // Leaving the match here leaves the LAN front end too: the kit stays down.
  network.Stop();
  Say("LanMatchFlow: left the session%s\n", "");
  f.state = LanMatchFlow::kLeft;
}

}  // namespace

void LanMatchFlow::Start() {
  Network* network = Network::Get();
  const vrk::CommandLine* options = Options();
  if (network == nullptr || options == nullptr) return;
  const bool host = options->GetInt(vrk::Symbol("lanhost"), 0) != 0;
  const vrk::Symbol join = options->GetSymbol(vrk::Symbol("joinsession"), vrk::Symbol());
  // Without a step asked for, the front end waits for its screens.
  if (!host && join.IsEmpty()) return;
  // A step that cannot run ends the program: a station left running alone
  // would look like one waiting for its match.
  if (!NetworkUp()) {
    if (Application* app = GetApplication()) app->Quit();
    return;
  }
  // The kit started before the network was up: it starts again on it, in
  // the front end's mode.
  network->StopNetworking();
  network->Start(network->GetMode());
  if (s_flow == nullptr) s_flow = new Flow;
  Flow& f = *s_flow;
  f.leaveAfter = static_cast<float>(options->GetInt(vrk::Symbol("lanleave"), 0));
  f.nextMapAfter = static_cast<float>(options->GetInt(vrk::Symbol("lannextmap"), 0));
  f.mute = options->GetSymbol(vrk::Symbol("lanmute"), vrk::Symbol()).GetText();
  f.respawnAfter = static_cast<float>(options->GetInt(vrk::Symbol("lanrespawn"), -1));
  f.captureSeconds = std::clamp(static_cast<int32_t>(options->GetInt(vrk::Symbol("lancapture"), 0)), 0, 3600);
  f.captureRound = std::max(0, static_cast<int32_t>(options->GetInt(vrk::Symbol("lancaptureround"), 0)));
  if (host) {
    Host(f, *network);
  } else if (!join.IsEmpty()) {
    f.sessionName = join.GetText();
    f.state = kSearching;
    Say(network->GetMode() == Network::kModeLAN ? "LanMatchFlow: looking for \"%s\" on the LAN\n"
                                                : "LanMatchFlow: looking for \"%s\" online\n",
        f.sessionName.c_str());
  }
}

void LanMatchFlow::Update(float dt) {
  Network* network = Network::Get();
  if (s_flow == nullptr || network == nullptr) return;
  Flow& f = *s_flow;
  switch (f.state) {
    case kSearching:
      Search(f, *network);
      break;
    case kJoining:
      if (Kit::CallContext* call = network->GetJoinCall()) FinishJoin(f, *network, *call);
      break;
    case kInSession:
      if (!network->InSession()) break;
      f.inSession += dt;
      Report(f);
      ReportRound(f);
      ReportMap(f);
      AdvanceMap(f, dt);
      ReportVoice(f);
      Respawn(f, dt);
      Capture(f, *network);
      if (f.leaveAfter > 0.0f && f.inSession >= f.leaveAfter) StartLeaving(f, *network);
      break;
    case kLeaving:
      FinishLeaving(f, *network);
      break;
    default:
      break;
  }
}

void LanMatchFlow::Shutdown() {
  if (s_flow == nullptr) return;
  if (Network* network = Network::Get()) network->TerminateSession();
  delete s_flow;
  s_flow = nullptr;
}

LanMatchFlow::State LanMatchFlow::GetState() { return s_flow != nullptr ? s_flow->state : kIdle; }

bool LanMatchFlow::IsMatchReady() {
  return s_flow != nullptr && s_flow->state == kInSession && (s_flow->hosted || MatchSession() != nullptr);
}
