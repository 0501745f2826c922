// A kit station for the kit's loopback tests: boots with its own disc and
// card, brings the network up, starts the kit through the engine glue (no
// threads, as skirmish runs it) and services it once a "frame" (10 ms).
//
//   kit_station [console flags] serve PORT SECONDS
//       an RUDP transport (stream type 3, port 1) on PORT that accepts
//       every connection; a request broker serves protocol 20 on it:
//       method 1 answers its value plus one, method 3 the same after it
//       postponed its first attempt by 1500 ms, any other method the error
//       0x80010002; ends when a request for method 0 arrives
//   kit_station [console flags] call PORT PEER:PEER_PORT VALUE
//       connects and, through a client protocol in its own broker, calls
//       method 1 with VALUE, method 2, and method 3 with a 500 ms deadline;
//       then a local call of its own server; reports each call's state,
//       result and value
//   kit_station [console flags] lan_host|lan_search ...
//       LAN session discovery (KitSessionRoles.cpp)
//   kit_station [console flags] ids
//       starts the kit with the object-duplication tests' declaration set in
//       the game's place, lists the class IDs, method IDs and well-known
//       handles, stops the kit, and does it all once more
//   kit_station [console flags] st_...
//       the station roles (KitStationRoles.cpp)
//   kit_station [console flags] classes
//       the same with the game's own declaration set, as skirmish registers
//       it: every game class with its ID, datasets and method IDs, and the
//       well-known handles
//
#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/core/Clock.h"
#include "console/core/Console.h"
#include "console/net/NetDevice.h"
#include "kit/Core/BitStream.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/Log.h"
#include "kit/Core/ClientProtocol.h"
#include "kit/Core/MessageReader.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/Thread.h"
#include "kit/ObjDup/ProtocolRequestBroker.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DataSet.h"
#include "net/ddl/GameDDL.h"
#include "kit/ObjDup/DOClass.h"
#include "kit/ObjDup/MethodIDGenerator.h"
#include "kit/PlayStation2/NetConfigEntry.h"
#include "kit/PlayStation2/PS2NetLayer.h"
#include "kit/PlayStation2/PS2Profile.h"
#include "kit/PlayStation2/TarnLink.h"
#include "kit/Plugins/ConnectionManager.h"
#include "kit/Plugins/EndPointEventHandler.h"
#include "kit/Plugins/Message.h"
#include "kit/Plugins/Stream.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/RUDPTransport.h"
#include "kit/Product/KitComponents.h"
#include "kit/Product/KitGlue.h"
#include "kit/Product/ProductFacade.h"
#include "kit/Session/SessionClockExtension.h"
#include "mp/NetDeclarations.h"
#include "../objdup/ObjDupTestSet.h"

bool IsProgramFlag(const char*) { return false; }
const char* ProgramHelp() { return "serve|call PORT ... (see the source)"; }
std::string ProgramArgError(const char*) { return ""; }

namespace {

constexpr uint8_t kRudpType = 3;
constexpr uint32_t kProtocol = 20;

bool NetworkUp() {
  if (!PS2NetLayer::LoadConfigurationModules()) return false;
  PS2ProfileList list;
  const int n = PS2ProfileList::Read(&list, 0);
  PS2NetLayer::UnloadConfigurationModules();
  if (n < 1) return false;
  NetConfigEntry entry(list.GetProfile(0)->GetName(), list.GetProfile(0)->Entry().data.data());
  if (!PS2NetLayer::LoadProfileModules(entry) || PS2NetLayer::InterfaceUp(entry) != 0) return false;
  while (PS2NetLayer::GetInterfaceState(nullptr, 0) != console::net::kStateConnected) console::SpinHook();
  return Kit::TarnLink::Instance().Init() == 0;
}

// One frame: the kit's service pass, then the rest of 10 ms.
void Frame() {
  NetKitGlue::Service(0);
  Kit::Thread::Sleep(10);
}

bool Elapsed(uint64_t start, int seconds) {
  return console::ClockCycles() - start >= static_cast<uint64_t>(seconds) * console::kEeClockHz;
}

// A protocol message's bytes as the end point sends them (without the
// message's length header).
Kit::Buffer PacketOf(const Kit::Message& m) {
  Kit::Buffer b(m.GetPayloadSize() ? m.GetPayloadSize() : 1);
  b.Write(m.GetBuffer()->GetData() + Kit::Message::kHeaderSize, m.GetPayloadSize(), 0);
  return b;
}

// The server of protocol kProtocol: method 1 answers its value plus one; the
// first attempt of method 3 is postponed by 1500 ms and the next answers as
// method 1 does; method 0 asks the server to end; any other method is
// unknown. Each call records the connection it came through.
class ValueServer : public Kit::ServerProtocol {
 public:
  ValueServer() : ServerProtocol(0, "ValueServer") {}
  void Dispatch(Kit::Message& request, Kit::Message& reply, bool& written) override {
    uint32_t method = 0, value = 0;
    written = true;
    ++requests;
    lastCID = Kit::SecurityContext::GetCurrentCID();
    lastPID = Kit::SecurityContext::GetCurrentPID();
    if (!Kit::Protocol::ExtractMethodID(request, method) || !request.ExtractUInt32(value) ||
        (method != 0 && method != 1 && method != 3)) {
      ++unknown;
      SetReturnValue(Kit::Result(Kit::Protocol::kErrUnknownMethod));
      return;
    }
    auto* operation = static_cast<Kit::CallProtocolMethodOperation*>(GetRequestBroker()->GetCurrentOperation());
    if (method == 3 && operation->GetAttemptCount() == 1) {
      ++postponed;
      operation->Postpone(1500);
      return;
    }
    if (method == 0) quit = true;
    reply.AddUInt32(method | Kit::Protocol::kReplyMethodBit);
    reply.AddUInt32(value + 1);
  }
  int requests = 0, unknown = 0, postponed = 0;
  uint32_t lastCID = 0, lastPID = 0;
  bool quit = false;
};

// The client of the same protocol: one u32 result, into the call's first
// out-parameter.
class ValueClient : public Kit::ClientProtocol {
 public:
  ValueClient() : ClientProtocol("ValueClient") {}

 protected:
  bool ExtractCallResults(Kit::MessageReader& reply, Kit::CallContext* context) override {
    uint32_t method = 0, value = 0;
    if (!reply.ReadUInt32(method) || !reply.ReadUInt32(value)) return false;
    auto* call = dynamic_cast<Kit::ProtocolCallContext*>(context);
    if (auto* out = call != nullptr ? static_cast<uint32_t*>(call->GetOutParameter(0)) : nullptr) *out = value;
    return true;
  }
};

// Counts the protocol messages a broker processes.
struct MessageCount : Kit::ProtocolMessageHook {
  int before = 0, after = 0;
  int BeforeMessage(Kit::EndPoint*, const Kit::Buffer&) override { return ++before, 1; }
  void AfterMessage(Kit::EndPoint*, const Kit::Buffer&) override { ++after; }
};

// The connections' listener hands every message and event to the broker.
class Server : public Kit::EndPointEventHandler {
 public:
  explicit Server(Kit::ProtocolRequestBroker* broker) : broker_(broker) {}
  void OnMessageReceived(Kit::EndPoint* endPoint, Kit::PacketIn* packet) override {
    broker_->OnMessageReceived(endPoint, packet);
  }
  void OnEndPointEvent(Kit::EndPoint* endPoint, uint32_t code) override { broker_->OnEndPointEvent(endPoint, code); }

 private:
  Kit::ProtocolRequestBroker* broker_;
};

int Serve(uint16_t port, int seconds) {
  Kit::ProtocolRequestBroker broker;
  ValueServer protocol;
  broker.RegisterProtocol(&protocol, kProtocol);
  Server server(&broker);
  Kit::RUDPTransport transport(kRudpType);
  Kit::ConnectionManager manager(&server);
  manager.AddTransport(&transport, true);
  Kit::RootTransport& root = Kit::Network::GetInstance()->GetRootTransport();
  if (!transport.Open(root, port, 1) || !root.StartListen(port)) return 1;
  std::printf("listening\n");
  std::fflush(stdout);
  const uint64_t start = console::ClockCycles();
  while (!protocol.quit && !Elapsed(start, seconds)) Frame();
  for (int i = 0; i < 30; ++i) Frame();  // the last acknowledgements
  transport.Close();
  root.StopListen(port);
  std::printf("serve: requests %d unknown %d postponed %d connection %s\n", protocol.requests, protocol.unknown,
              protocol.postponed, protocol.lastCID != 0 ? "named" : "none");
  broker.UnregisterProtocol(&protocol);
  return 0;
}

// The generated stub's steps: a call of method with value on protocol,
// its result going to result.
bool Call(ValueClient& protocol, Kit::ProtocolCallContext& call, uint32_t method, uint32_t value,
          uint32_t* result) {
  Kit::ScopedSchedulerLock hold;
  Kit::Message m;
  Kit::Protocol::AddProtocolID(m, protocol.GetProtocolID(), Kit::Protocol::kServer);
  if (!Kit::Protocol::AddCallContext(m, &call)) return false;
  Kit::Protocol::AddMethodID(m, method);
  m.AddUInt32(value);
  call.AddOutParameter(result);
  return Kit::ClientProtocol::SendRMCMessage(&protocol, &call, PacketOf(m));
}

// Services the kit until call ended or ms passed; the milliseconds it took.
int64_t Await(const Kit::CallContext& call, int64_t ms) {
  const uint64_t start = console::ClockCycles();
  auto elapsed = [start] { return static_cast<int64_t>((console::ClockCycles() - start) * 1000 / console::kEeClockHz); };
  while (call.GetState() == Kit::CallContext::kCallInProgress && elapsed() < ms) Frame();
  return elapsed();
}

int CallRole(uint16_t port, const std::string& peer, uint32_t value) {
  Kit::RUDPTransport transport(kRudpType);
  Kit::ConnectionManager manager(static_cast<Kit::EndPointEventHandler*>(nullptr));
  manager.AddTransport(&transport, true);
  Kit::RootTransport& root = Kit::Network::GetInstance()->GetRootTransport();
  if (!transport.Open(root, port, 1) || !root.StartListen(port)) return 1;
  const size_t colon = peer.find(':');
  in_addr a{};
  if (colon == std::string::npos || ::inet_pton(AF_INET, peer.substr(0, colon).c_str(), &a) != 1) return 2;
  Kit::StationURL url("rudp:/");
  url.SetInetAddress(ntohl(a.s_addr), static_cast<uint16_t>(std::atoi(peer.c_str() + colon + 1)));
  url.SetStreamID(1);
  Kit::CallContext connect;
  Kit::EndPoint* endPoint = nullptr;
  if (!manager.Connect(&connect, nullptr, nullptr, {url}, &endPoint, 0)) return 1;
  const uint64_t start = console::ClockCycles();
  while (connect.GetState() == Kit::CallContext::kCallInProgress && !Elapsed(start, 20)) Frame();
  if (connect.GetState() != Kit::CallContext::kCallSuccess || endPoint == nullptr) {
    std::printf("call: connect failed\n");
    return 1;
  }
  // The client protocol in this station's broker, which hears the end
  // point: replies come back to it by their protocol byte.
  Kit::ProtocolRequestBroker broker;
  MessageCount messages;
  broker.SetMessageHook(&messages);
  ValueClient protocol;
  broker.RegisterProtocol(&protocol, kProtocol);
  protocol.SetEndPoint(endPoint);
  endPoint->SetEventHandler(&broker);
  Kit::ProtocolCallContext first, second, late, local;
  uint32_t result = 0;
  Call(protocol, first, 1, value, &result);
  Await(first, 20000);
  std::printf("call: method 1 state %d result 0x%08X value %u\n", first.GetState(), first.GetOutcome().GetCode(),
              result);
  Call(protocol, second, 2, value, nullptr);
  Await(second, 20000);
  std::printf("call: method 2 state %d result 0x%08X\n", second.GetState(), second.GetOutcome().GetCode());
  // A deadline of 500 ms on a call the server answers after 1500 ms: the
  // caller gives the call up, and the late reply finds no call.
  result = 0;
  Call(protocol, late, 3, value, &result);
  const int64_t waited = Await(late, 500);
  if (late.GetState() == Kit::CallContext::kCallInProgress) late.SetState(Kit::CallContext::kCallCancelled);
  const int heard = messages.before;
  const uint64_t lateStart = console::ClockCycles();
  while (messages.after == heard && !Elapsed(lateStart, 10)) Frame();
  std::printf("call: deadline state %d after %s late reply %s value %u\n", late.GetState(),
              waited >= 500 && waited < 1500 ? "the deadline" : "another time",
              messages.after > heard ? "dropped" : "missing", result);
  // A local call: served by this station's own server of the protocol,
  // under the caller's loopback identity, without a message.
  ValueServer localServer;
  broker.RegisterProtocol(&localServer, kProtocol);
  ValueClient loopback;
  loopback.SetProtocolID(kProtocol);
  loopback.SetRequestBroker(&broker);
  loopback.SetLoopbackCaller(7, 8);
  const int before = messages.before;
  result = 0;
  const bool served = Call(loopback, local, 1, value, &result);
  std::printf("call: local %d state %d value %u caller %u/%u messages %d\n", served ? 1 : 0, local.GetState(),
              result, localServer.lastPID, localServer.lastCID, messages.before - before);
  broker.UnregisterProtocol(&localServer);
  Kit::ProtocolCallContext last;
  Call(protocol, last, 0, 0, nullptr);
  Await(last, 5000);
  for (int i = 0; i < 30; ++i) Frame();
  endPoint->SetEventHandler(nullptr);
  broker.UnregisterProtocol(&protocol);
  endPoint->Disconnect();
  for (int i = 0; i < 100 && endPoint->IsDisconnecting(); ++i) Frame();
  transport.ReleaseEndPoint(endPoint);
  transport.Close();
  root.StopListen(port);
  return 0;
}

void ListIDs() {
  using Core = Kit::DOCoreDDLDeclarations;
  const Core& core = Core::Get();
  const std::pair<const char*, uint32_t> classes[] = {
      {"RootDO", core.GetClassID(Core::kRootDO)},
      {"Station", core.GetClassID(Core::kStation)},
      {"Session", core.GetClassID(Core::kSession)},
      {"IDGenerator", core.GetClassID(Core::kIDGenerator)},
      {"PromotionReferee", core.GetClassID(Core::kPromotionReferee)},
      {"SessionClock", Kit::SessionClockExtDDLDeclarations::Get().GetClassID()},
      {"VoiceChannel", Kit::VoiceChatExtDDLDeclarations::Get().GetVoiceChannelClassID()},
      {"TestAudited", objdup_test::_DO_TestAudited::s_uiClassID},
      {"TestPlayer", objdup_test::_DO_TestPlayer::s_uiClassID}};
  for (const auto& c : classes) std::printf("class %s %u\n", c.first, c.second);
  std::printf("first-user %u\nnext %u\n", Kit::DDLDeclarations::GetFirstUserClassID(),
              Kit::DDLDeclarations::GetNextClassID());
  const Kit::DOClassesTable* table = Kit::DOClassesTable::Get(false);
  for (uint32_t id = 0; table != nullptr && id < table->GetCapacity(); ++id) {
    if (const Kit::DOClass* d = table->GetClass(id)) std::printf("descriptor %u %s\n", id, d->GetClassName());
  }
  for (const char* name : {"AddDuplicaLocation", "DeleteDuplica", "RemoveFromCachedDuplicationSet",
                           "RequestIDRangeFromMaster", "ElectNewMaster", "ConfirmElection", "RetrieveURLs",
                           "SynchronizeTermination", "AdjustTime",
                           "SyncRequest", "SyncResponse", "RMCTestHit", "RMCTestMove", "RMCTestPing"})
    std::printf("method %s %u\n", name, Kit::MethodIDGenerator::GetID(name));
  const std::pair<const char*, const Kit::WKHandle*> handles[] = {
      {"PromotionReferee", &Kit::g_hPromotionReferee}, {"CoreSession", &Kit::g_hCoreSession},
      {"SessionClock", &Kit::g_hSessionClock},         {"TestMatch", &objdup_test::g_hTestMatch},
      {"TestLeader", &objdup_test::g_hTestLeader}};
  for (const auto& h : handles) std::printf("handle %s 0x%08X\n", h.first, h.second->GetHandle().GetValue());
}

// The game's classes as the registered descriptors hold them.
void ListGameClasses() {
  std::printf("first-user %u\nnext %u\n", Kit::DDLDeclarations::GetFirstUserClassID(),
              Kit::DDLDeclarations::GetNextClassID());
  for (size_t i = 0; i < kGameDDLClassCount; ++i) {
    const ddl::ClassInfo& c = kGameDDLClasses[i];
    const Kit::DOClass* d = Kit::DOClass::FindDOClass(*c.classId);
    std::printf("class %s %u base %s descriptor %s\n", c.name, *c.classId, c.base,
                d != nullptr ? d->GetClassName() : "none");
    for (uint8_t index = 1; d != nullptr && index != 0; ++index) {
      const Kit::DataSetDescriptor* dataset = d->GetDataSetDescriptor(index);
      if (dataset == nullptr) continue;
      // Declared by the class or one of its bases.
      const ddl::DataSetInfo* info = nullptr;
      for (const ddl::ClassInfo* k = &c; k != nullptr && info == nullptr;) {
        for (size_t j = 0; j < k->datasetCount; ++j) {
          if (k->datasets[j].index == index) info = &k->datasets[j];
        }
        const ddl::ClassInfo* base = nullptr;
        for (size_t j = 0; j < kGameDDLClassCount; ++j) {
          if (std::string(kGameDDLClasses[j].name) == k->base) base = &kGameDDLClasses[j];
        }
        k = base;
      }
      std::printf("dataset %s %u %s %s %s filters %zu%s\n", c.name, index, info ? info->name : "?",
                  info ? info->type : "?", info ? info->filters : "?", dataset->GetFilterCount(),
                  dataset->GetUpdateProtocol()->HasCustomUpdate() ? " extrapolated" : "");
    }
    for (size_t j = 0; j < c.methodCount; ++j) std::printf("method %s %s %u\n", c.name, c.methods[j], c.methodId(j));
  }
  for (size_t i = 0; i < kGameDDLHandleCount; ++i)
    std::printf("handle %s 0x%08X\n", kGameDDLHandles[i].name, kGameDDLHandles[i].handle->GetHandle().GetValue());
}

// Two starts of the kit as skirmish runs it, each listed.
int ListRole(bool game) {
  static Kit::KitComponents components;
  Kit::ProductFacade::SetNetworkStartupHook(game ? &RegisterMatchDeclarations : &objdup_test::RegisterTestDeclarations);
  for (int run = 1; run <= 2; ++run) {
    if (!NetKitGlue::StartKit(&components)) return 1;
    std::printf("run %d\n", run);
    if (game) ListGameClasses();
    else ListIDs();
    NetKitGlue::StopKit();
  }
  std::printf("ids: done\n");
  return 0;
}

}  // namespace

// The object-duplication roles (KitDORoles.cpp).
void PrepareDOKit(bool game);
void RegisterGameClassSet();
int DORole(const std::string& role, int argc, char** argv);
// The LAN discovery roles (KitSessionRoles.cpp).
void PrepareLANKit(int argc, char** argv);
int LANRole(const std::string& role, int argc, char** argv);
// The station roles (KitStationRoles.cpp).
int StationRole(const std::string& role, int argc, char** argv);

int EeMain(int argc, char** argv) {
  Kit::g_useThreads = 0;
  Kit::g_threadSafeOperation = 0;
  if (argc == 2 && std::string(argv[1]) == "ids") return ListRole(false);
  if (argc == 2 && std::string(argv[1]) == "classes") return ListRole(true);
  if (argc < 4) {
    std::fprintf(stderr, "usage: kit_station serve|call PORT ... | ids\n");
    return 2;
  }
  if (!NetworkUp()) {
    std::fprintf(stderr, "kit_station: the network did not come up\n");
    return 1;
  }
  // As skirmish runs the kit: one thread, no locks.
  Kit::g_useThreads = 0;
  Kit::g_threadSafeOperation = 0;
  const std::string role = argv[1];
  const bool game = role.rfind("game_", 0) == 0;
  const bool lan = role.rfind("lan_", 0) == 0;
  const bool stations = role.rfind("st_", 0) == 0;
  const bool objdup = role.rfind("do_", 0) == 0 || game || lan || stations;
  static Kit::KitComponents components;
  // The door roles run the game's classes in a real session.
  if (stations && role.rfind("st_door_", 0) == 0) Kit::ProductFacade::SetNetworkStartupHook(&RegisterGameClassSet);
  else if (stations) Kit::ProductFacade::SetNetworkStartupHook(&objdup_test::RegisterTestDeclarations);
  else if (objdup) PrepareDOKit(game);
  if (lan) PrepareLANKit(argc, argv);
  if (!NetKitGlue::StartKit(objdup ? &components : nullptr)) return 1;
  // The kit's trace categories for a run by hand (KIT_TRACE=0x4000 traces
  // the station jobs and what happens to the station DOs).
  if (const char* trace = std::getenv("KIT_TRACE"))
    Kit::TraceLog::GetInstance()->SetFlags(static_cast<uint32_t>(std::strtoul(trace, nullptr, 0)));
  const auto port = static_cast<uint16_t>(std::atoi(argv[2]));
  int status = 2;
  if (role == "serve") status = Serve(port, std::atoi(argv[3]));
  else if (role == "call" && argc >= 5) status = CallRole(port, argv[3], static_cast<uint32_t>(std::atoi(argv[4])));
  else if (lan) status = LANRole(role, argc, argv);
  else if (stations) status = StationRole(role, argc, argv);
  else if (objdup) status = DORole(role, argc, argv);
  Kit::CallContext stopped;
  NetKitGlue::GetFacade()->Terminate(&stopped);
  // Served a frame at a time: the teardown may wait seconds for its peers.
  while (stopped.GetState() == Kit::CallContext::kCallInProgress) Frame();
  std::printf("kit_station: stopped state %d\n", stopped.GetState());
  NetKitGlue::StopKit();
  return status;
}
