#include "mp/Network.h"

#include <cstring>
#include <new>
#include <string>

#include "app/LoadingScreenFrames.h"
#include "foundation/Alloc.h"
#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "kit/Core/NetKitGlue.h"
#include "kit/Core/Thread.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/PlayStation2/IOPModule.h"
#include "kit/PlayStation2/PS2NetLayer.h"
#include "kit/Product/KitComponents.h"
#include "kit/Product/KitGlue.h"
#include "kit/Product/ProductFacade.h"
#include "kit/Session/AuthenticationInfo.h"
#include "kit/Session/LANSessionDiscovery.h"
#include "mp/NetObjectManager.h"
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
  vrk::GetDebugStream().Printf("Network: the IOP module %s is missing: network play cannot start\n", path.c_str());
}

// The kit's access key: stations join one another's sessions and list one
// another's LAN sessions only when they hold the same key. It marks builds
// of the game that can play together; it is the same in every copy, so it
// is no secret and says nothing about who plays.
constexpr char kAccessKey[] = "VX2LANKEY";

// The kit's start-up asks the game for its access key and its declaration
// sets once per process: the game's own set first, then the kit's
// extension sets, in the order every station registers them (the kit
// initialises them in reverse, so the game's classes take the IDs after the
// kit's).
void RegisterNetworkDeclarations() {
  Kit::AuthenticationInfo::SetAccessKey(kAccessKey);
  RegisterGameDDLDeclarations();
  Kit::RegisterExtensionDeclarations();
}

}  // namespace

void Network::Create(bool frontEnd) {
  if (s_instance) return;
  // The kit's memory: an arena of its own in the engine's heap.
  NetKitGlue::Init(kKitArenaBytes);
  SetKitModuleDirectory();
  CheckKitModule();
  vrk::Alloc::EnsureInit();
  void* p = vrk::Alloc::s_defAllocator->Alloc(sizeof(Network), kCategory);
  if (p) s_instance = ::new (p) Network(frontEnd);
  StartKit();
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
  IGameObject::RemoveAll();
  NetKitGlue::StopKit();
  s_instance->~Network();
  vrk::Alloc::s_defAllocator->Free(s_instance);
  s_instance = nullptr;
  NetKitGlue::Shutdown();
}

// In a session the networked-object manager services the kit at the start
// of the frame, before its walks; outside one (the front end) it is done here.
void Network::Update(float) {
  if (!InSession()) NetKitGlue::Service(0);
  if (statsCapture_.Update()) statsReportReady_ = true;
}

void Network::StartStatsCapture(int32_t capture, const Kit::Time& endTime) {
  statsCaptureNumber_ = capture;
  statsReportReady_ = false;
  statsCapture_.Start(endTime);
}

bool Network::TakeStatsReport(int32_t& capture, NetStatsCapture::Record& record) {
  if (!statsReportReady_) return false;
  statsReportReady_ = false;
  capture = statsCaptureNumber_;
  std::memcpy(record, statsCapture_.GetRecord(), sizeof record);
  return true;
}

bool Network::WriteStatsCapture(int32_t station, int32_t capture, const NetStatsCapture::Record& record) {
  if (NetStatsCapture::Finish(station, capture, record)) return true;
  vrk::GetDebugStream().Printf("Network: the capture of station %d could not be written\n", static_cast<int>(station));
  return false;
}
void Network::DrawOverlay() {}

void Network::PostStartSession() {
  session_ = 1;
  NetObjectManager::Init();
}
