#include "mp/Network.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/LoadingScreenFrames.h"
#include "app/ProgramOptions.h"
#include "foundation/Alloc.h"
#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "kit/Core/NetKitGlue.h"
#include "kit/Core/Thread.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/PlayStation2/IOPModule.h"
#include "kit/PlayStation2/PS2NetLayer.h"
#include "kit/Product/KitComponents.h"
#include "kit/Product/KitGlue.h"
#include "kit/Product/ProductFacade.h"
#include "kit/Session/AuthenticationInfo.h"
#include "kit/Plugins/Network.h"
#include "kit/Session/JobJoinSession.h"
#include "kit/Session/LANSessionDiscovery.h"
#include "kit/Session/Session.h"
#include "kit/Session/SessionCreatedCallbacks.h"
#include "kit/Session/SessionDescription.h"
#include "kit/Session/SessionOperation.h"
#include "kit/Session/Station.h"
#include "kit/Session/StationManager.h"
#include "mp/MatchSettings.h"
#include "mp/NetDeclarations.h"
#include "mp/NetObjectManager.h"
#include "kit/VoiceChat/VoiceChannel.h"
#include "mp/VOIPController.h"
#include "mp/SessionAttributes.h"
#include "mp/objects/IGameObject.h"
#include "net/ddl/GameDDL.h"
#include "platform/PS2System.h"

Network* Network::s_instance = nullptr;

namespace {

// The kit keeps running while a map loads.
void ServiceKitWhileLoading() { NetKitGlue::Service(0); }

// The session object's capture calls reach the network singleton.
void StartCapture(int32_t capture, int64_t endTime) {
  if (Network* network = Network::Get()) network->StartStatsCapture(capture, Kit::Time(endTime));
}

void WriteCapture(int32_t station, int32_t capture, const uint32_t (&record)[NetStatsCapture::kRecordWords]) {
  Network::WriteStatsCapture(station, capture, record);
}

// The kit loads its IOP modules from where the program's came from.
void SetKitModuleDirectory() {
  const PS2System* system = GetPS2System();
  if (system == nullptr) return;
  const std::string directory = std::string(system->GetModuleDevice()) + system->GetModuleDirectory();
  IOPModule::SetDirectory(directory.c_str());
}

// The kit's own IOP module is loaded only when the network comes up; a
// disc without it is named at start-up, and the game runs on without it.
void CheckKitModule() {
  std::string path;
  if (PS2NetLayer::HasKitModule(&path)) return;
  // A disc without it is damaged: the game runs on, but no match can be
  // hosted or joined.
  vrk::ReportError("Network: the IOP module %s is missing: network play cannot start\n", path.c_str());
}

// The kit's access key: stations join one another's sessions and list one
// another's LAN sessions only when they hold the same key. It marks builds
// of the game that can play together; it is the same in every copy, so it
// is no secret and says nothing about who plays.
constexpr char kAccessKey[] = "VX2LANKEY";

// The kit's start-up asks the game for its access key and its declaration
// sets once per process.
void RegisterNetworkDeclarations() {
  Kit::AuthenticationInfo::SetAccessKey(kAccessKey);
  RegisterMatchDeclarations();
}

// The settings of the match being hosted, while its session is created:
// the session layer asks the game for its well-known objects then.
const MatchSettings* s_hostedSettings = nullptr;
bool s_wellKnownMade = false;

void CreateMatchObjects(bool master) {
  if (!master || s_hostedSettings == nullptr) return;
  s_wellKnownMade = NetObjectManager::CreateWellKnownObjects(*s_hostedSettings);
  if (s_wellKnownMade && VOIPController::Get() != nullptr) VOIPController::Get()->CreateChannels();
}

DOSession* FindMatchSession() {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  Kit::DuplicatedObject* object = store != nullptr ? store->Find(Kit::g_hSession.GetHandle()) : nullptr;
  return dynamic_cast<DOSession*>(object);
}

// Leaving at once: this station goes to Leaving and is deleted, the
// duplicas it holds go, and every connection closes, so that the others
// see it leave rather than fall silent.
void LeaveKitSession() {
  Kit::Station* own = Kit::Station::Find(Kit::Station::GetLocalStation());
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  Kit::StationManager* manager = Kit::StationManager::GetInstance();
  if (own == nullptr || store == nullptr || manager == nullptr) return;
  // The objects that outlive this station (doors, vehicles, the match's
  // well-known objects) move to another station while the connections
  // still carry them; the others (the persona, the player, the pools...)
  // are deleted. At most three seconds.
  for (int i = 0; i < 300 && Kit::Session::HandOverUserMasters() > 0; ++i) {
    NetKitGlue::Service(0);
    Kit::Thread::Sleep(10);
  }
  own->SetLeaving(false);
  for (int i = 0; i < 10; ++i) NetKitGlue::Service(0);
  own->Delete();
  const Kit::Selection& all = store->GetAllDOs();
  std::vector<Kit::DOHandle> others;
  std::vector<Kit::DOHandle> duplicas;
  for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) {
    Kit::Station* station = Kit::Station::Find(h);
    if (station != nullptr && !station->IsLocal()) others.push_back(h);
    Kit::DuplicatedObject* o = store->Find(h);
    if (station == nullptr && o != nullptr && o->IsADuplica() && o->HoldsSelfReference()) duplicas.push_back(h);
  }
  for (Kit::DOHandle h : duplicas) {
    if (Kit::DuplicatedObject* o = store->Find(h)) o->StartRemoveFromStore(Kit::Station::GetLocalStation(), true, false);
  }
  for (Kit::DOHandle h : others) {
    if (Kit::Station* station = Kit::Station::Find(h)) manager->DisconnectStation(station);
  }
  // The disconnection jobs exchange the stream's end before the kit stops,
  // so that the others see this station go: at most three seconds.
  for (int i = 0, idle = 0; i < 300 && idle < 10; ++i) {
    NetKitGlue::Service(0);
    idle = manager->GetSlotCount() == 0 ? idle + 1 : 0;
    Kit::Thread::Sleep(10);
  }
}

}  // namespace

// "netport" (default 4659): a nonzero value's low 16 bits are the kit's
// port; 0 leaves the kit's own. "netconnecttimeout" and "netlankey" replace
// the kit's connection time-out and LAN key text; every station of a LAN
// must derive the same key, so the text is the same on all of them.
void Network::ApplyKitOptions() {
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  const int32_t port = options ? options->GetInt(vrk::Symbol("netport"), kDefaultPort) : kDefaultPort;
  if (port != 0) Kit::Network::SetKitPort(static_cast<uint16_t>(port & 0xFFFF));

  // The range is the option table's, which the command line is held to.
  Kit::Network::SetConnectionTimeout(Kit::Network::kDefaultConnectionTimeout);
  const auto kit = static_cast<int32_t>(Kit::Network::kDefaultConnectionTimeout);
  const int32_t timeout = options ? options->GetInt(vrk::Symbol("netconnecttimeout"), kit) : kit;
  const program::ProgramOption* range = program::FindProgramOption("netconnecttimeout");
  if (range != nullptr && program::InRange(*range, timeout)) {
    Kit::Network::SetConnectionTimeout(static_cast<uint32_t>(timeout));
  } else if (range != nullptr) {
    vrk::ReportError("network: option \"netconnecttimeout\" is %d: not a whole number from %d to %d; %d is used\n",
                     static_cast<int>(timeout), static_cast<int>(range->low), static_cast<int>(range->high),
                     static_cast<int>(kit));
  }

  // The kit keeps the text by pointer: it lives here.
  static char keyText[kMaxLanKeyLength + 1];
  Kit::LANSessionDiscovery::SetKeyText(nullptr);
  const vrk::Symbol key = options ? options->GetSymbol(vrk::Symbol("netlankey"), vrk::Symbol()) : vrk::Symbol();
  if (key.IsEmpty()) return;
  const size_t length = std::strlen(key.GetText());
  if (length > kMaxLanKeyLength) {
    vrk::ReportError("network: option \"netlankey\" has %u characters, more than %u; \"%s\" is used\n",
                     static_cast<unsigned>(length), static_cast<unsigned>(kMaxLanKeyLength),
                     Kit::LANSessionDiscovery::kDefaultKeyText);
    return;
  }
  std::memcpy(keyText, key.GetText(), length + 1);
  Kit::LANSessionDiscovery::SetKeyText(keyText);
}

void Network::Create(bool frontEnd) {
  if (s_instance) return;
  // The kit's memory: an arena of its own in the engine's heap.
  NetKitGlue::Init(kKitArenaBytes);
  SetKitModuleDirectory();
  CheckKitModule();
  vrk::Alloc::EnsureInit();
  void* p = vrk::Alloc::s_defAllocator->Alloc(sizeof(Network), kCategory);
  if (p) s_instance = ::new (p) Network(frontEnd);
  ApplyKitOptions();
  if (s_instance) s_instance->StartNetworking();
  if (s_instance) VOIPController::Create();
  SetLoadingNetworkService(&ServiceKitWhileLoading);
  DOSession::SetStatsCaptureHooks({&StartCapture, &WriteCapture});
}

// The kit runs on the game's main thread only: no worker or transport
// thread, and no locks (it is serviced once a frame from Update).
void Network::StartKit() {
  static Kit::KitComponents components;
  Kit::g_useThreads = 0;
  Kit::g_threadSafeOperation = 0;
  Kit::ProductFacade::SetNetworkStartupHook(&RegisterNetworkDeclarations);
  // Only LAN play ("lan", 1 by default) on a network that is up answers
  // and sends LAN queries.
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  const bool lan = options ? options->GetInt(vrk::Symbol("lan"), 1) != 0 : true;
  const bool up = PS2NetLayer::GetInterfaceState(nullptr, 0) == PS2NetLayer::kInterfaceConnected;
  Kit::LANSessionDiscovery::SetListen(lan && up);
  NetKitGlue::StartKit(&components);  // a failure is traced by the glue; the game runs on
}

void Network::Destroy() {
  if (!s_instance) return;
  SetLoadingNetworkService(nullptr);
  DOSession::SetStatsCaptureHooks({});
  // The game side of the session's objects goes before the objects.
  s_instance->TerminateSession();
  VOIPController::Destroy();
  IGameObject::RemoveAll();
  NetObjectManager::Destroy();
  Kit::Session::SetJoinApprovalCallback(nullptr);
  NetKitGlue::StopKit();
  s_instance->~Network();
  vrk::Alloc::s_defAllocator->Free(s_instance);
  s_instance = nullptr;
  NetKitGlue::Shutdown();
}

// In a session the networked-object manager services the kit at the start
// of the frame, before its walks; outside one (the front end) it is done here.
void Network::Update(float dt) {
  if (!InSession()) NetKitGlue::Service(0);
  // A joined station's participant enters once it has its object IDs: asked
  // again every half second.
  if (InSession() && !NetObjectManager::HasLocalParticipant()) {
    participantWait_ += dt;
    if (participantWait_ >= 0.5f) {
      participantWait_ = 0.0f;
      NetObjectManager::CreateLocalParticipant(profile_);
    }
  }
  UpdateConnectionHealthCheck();
  if (statsCapture_.Update()) ReturnStatsCapture();
  if (VOIPController* voip = VOIPController::Get()) voip->Update(dt);
}

void Network::StartConnectionHealthCheck(int32_t outcome) {
  healthTrigger_ = false;
  healthState_ = kHealthWaiting;
  healthOutcome_ = outcome;
}

void Network::TriggerConnectionHealthCheck() {
  if (InSession() && healthState_ == kHealthWaiting) healthTrigger_ = true;
}

void Network::UpdateConnectionHealthCheck() {
  switch (healthState_) {
    case kHealthWaiting:
      if (!healthTrigger_) return;
      healthTrigger_ = false;
      if (mode_ == kModeLAN) {
        vrk::GetDebugStream().Printf("Network: connection check: nothing to ask on the LAN\n");
        return;
      }
      // Online, the back end's capability test goes through the account-
      // management client of the logged-in back-end session; without one
      // (no back end is reachable yet) the check stops.
      healthOutcome_ = kHealthNoClient;
      healthState_ = kHealthStopped;
      vrk::GetDebugStream().Printf("Network: connection check stopped (outcome %d)\n", static_cast<int>(healthOutcome_));
      return;
    default:
      return;
  }
}

void Network::StartStatsCapture(int32_t capture, const Kit::Time& endTime) {
  statsCaptureNumber_ = capture;
  statsCapture_.Start(endTime);
}

// A finished capture goes to the session's master through the session
// object; without one there is nobody to report to and it is dropped.
void Network::ReturnStatsCapture() {
  DOSession* session = FindMatchSession();
  if (session == nullptr || !session->ReturnStatsCapture(statsCaptureNumber_, statsCapture_.GetRecord())) {
    vrk::GetDebugStream().Printf("Network: capture %d could not be sent to the session master\n",
                                 static_cast<int>(statsCaptureNumber_));
    return;
  }
  vrk::GetDebugStream().Printf("Network: capture %d sent to the session master\n", static_cast<int>(statsCaptureNumber_));
}

bool Network::WriteStatsCapture(int32_t station, int32_t capture, const NetStatsCapture::Record& record) {
  if (NetStatsCapture::Finish(station, capture, record)) return true;
  vrk::GetDebugStream().Printf("Network: the capture of station %d could not be written\n", static_cast<int>(station));
  return false;
}
void Network::DrawOverlay() {}

bool Network::Start(int32_t mode) {
  networkingStarted_ = true;
  mode_ = mode == kModeLAN ? kModeLAN : kModeOnline;
  if (!kitRunning_) StartNetworking();
  return true;
}

void Network::Stop() {
  if (NetKitGlue::GetFacade() != nullptr) StopNetworking();
  networkingStarted_ = false;
}

void Network::StartNetworking() {
  StartKit();
  // Online play answers no LAN queries.
  if (mode_ != kModeLAN && networkingStarted_) Kit::LANSessionDiscovery::SetListen(false);
  kitRunning_ = NetKitGlue::GetFacade() != nullptr;
  if (kitRunning_) NetKitGlue::ConfigureTransport(0);
  Kit::Session::SetJoinApprovalCallback(&Network::ApproveJoinRequest);
}

void Network::StopNetworking() {
  NetKitGlue::StopKit();
  kitRunning_ = false;
}

Kit::SessionDescription* Network::InitMultiplayerSession(const MatchSettings& settings, const NetProfile& profile) {
  if (settings.maps.GetCount() == 0) {
    vrk::GetDebugStream().Printf("Network: a match without maps cannot be hosted\n");
    return nullptr;
  }
  // The session layer asks for the match's objects as it creates the session.
  s_hostedSettings = &settings;
  s_wellKnownMade = false;
  Kit::SessionCreatedCallbacks::Add(&CreateMatchObjects);
  const bool created = Kit::Session::CreateSession(settings.name.CStr(), true);
  Kit::SessionCreatedCallbacks::Remove(&CreateMatchObjects);
  s_hostedSettings = nullptr;
  if (!created || !s_wellKnownMade) {
    vrk::GetDebugStream().Printf("Network: the match \"%s\" could not be hosted%s\n", settings.name.CStr(),
                                 created ? " (its objects could not be made)" : "");
    NetKitGlue::TraceLastError();
    return nullptr;
  }
  Kit::SessionDescription* description = Kit::Session::GetLocalDescription();
  if (description != nullptr) WriteMatchAttributes(*description, settings, mode_ != kModeLAN);
  hosting_ = true;
  session_ = 1;
  PostStartSession(profile);
  return description;
}

Kit::CallContext* Network::JoinLANSession(const Kit::SessionDescription& description) {
  joinCall_.Reset();
  Kit::Session::JoinSession(&joinCall_, description);
  return &joinCall_;
}

bool Network::FinishJoinSession(const NetProfile& profile) {
  if (joinCall_.GetState() != Kit::CallContext::kCallSuccess) return false;
  session_ = 1;
  PostStartSession(profile);
  return true;
}

bool Network::PostStartSession(const NetProfile& profile) {
  healthState_ = kHealthWaiting;
  healthOutcome_ = 0;
  healthTrigger_ = false;
  NetObjectManager::Create();
  profile_ = profile;
  NetObjectManager::CreateLocalParticipant(profile);
  if (VOIPController* voip = VOIPController::Get()) voip->Start();
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  Kit::DuplicatedObject* invite = store != nullptr ? store->Find(Kit::g_hRoundInvite.GetHandle()) : nullptr;
  return dynamic_cast<DORoundInvite*>(invite) != nullptr;
}

void Network::PreTerminateSession() { LeaveKitSession(); }

Kit::CallContext* Network::StartTerminateSession() {
  if (!InSession()) return nullptr;
  if (VOIPController* voip = VOIPController::Get()) voip->Stop();
  PreTerminateSession();
  hosting_ = false;
  session_ = 0;
  terminateCall_.Reset();
  Kit::ProductFacade* facade = NetKitGlue::GetFacade();
  if (facade == nullptr || !facade->Terminate(&terminateCall_)) return nullptr;
  return &terminateCall_;
}

bool Network::FinishTerminateSession() {
  if (terminateCall_.GetState() != Kit::CallContext::kCallSuccess) return false;
  NetObjectManager::Destroy();
  StopNetworking();
  return true;
}

bool Network::TerminateSession() {
  if (!InSession()) return false;
  Kit::CallContext* call = StartTerminateSession();
  if (call == nullptr) {
    // No facade to terminate: the kit is gone already.
    NetObjectManager::Destroy();
    StopNetworking();
    return true;
  }
  while (call->GetState() == Kit::CallContext::kCallInProgress) NetKitGlue::Service(1);
  return FinishTerminateSession();
}

void Network::ApproveJoinRequest(Kit::JoinSessionOperation* operation) {
  if (operation == nullptr) return;
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  uint32_t present = 0;
  if (store != nullptr) {
    const Kit::Selection& all = store->GetAllDOs();
    for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) {
      const Kit::Station* station = Kit::Station::Find(h);
      if (station != nullptr && station->GetState() != Kit::StationLink::kLeaving) ++present;
    }
  }
  const DOSession* session = FindMatchSession();
  if (session != nullptr && present < session->ds_desc.m_nMaxPlayers) operation->Approve();
  else operation->Deny();
}
