// A login against the back end as its own process, over the network: the
// station's side of the service transport (the kit's RUDP on the host
// layer, stream type 3) connects to the authentication port and calls
// protocol 10's Login; the answer's login data opens only with the key of
// the right password.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Process.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/Core.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/String.h"
#include "kit/Host/HostNetwork.h"
#include "kit/Plugins/ConnectionManager.h"
#include "kit/Plugins/EndPointEventHandler.h"
#include "kit/Plugins/KerberosEncryption.h"
#include "kit/Plugins/Message.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/PasswordKey.h"
#include "kit/Plugins/RUDPTransport.h"
#include "kit/Plugins/Stream.h"
#include "server/TicketGranting.h"

namespace {

const std::string kBackend = "bin/backend";

class Replies : public Kit::EndPointEventHandler {
 public:
  void OnMessageReceived(Kit::EndPoint*, Kit::PacketIn* packet) override {
    std::lock_guard<std::mutex> hold(lock);
    const Kit::Buffer& p = packet->GetPayload();
    packets.emplace_back(p.GetData(), p.GetData() + p.GetSize());
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(lock);
    return packets.size();
  }
  std::mutex lock;
  std::vector<std::vector<uint8_t>> packets;
};

// Serves the kit's jobs until done holds or the deadline passes.
template <typename Done>
bool ServeUntil(Kit::Core* core, Done done, int seconds = 30) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Kit::Scheduler::Dispatch(core->GetScheduler(), 10, 0);
  }
  return true;
}

// The station's kit for one test: a core for the scheduler, the network
// object, datagrams received inside this thread's dispatch as the back end
// does; all given back however the test ends.
struct StationKit {
  StationKit() {
    core = Kit::Core::Acquire();
    Kit::RootTransport::UseThreads(false);
    Kit::Host::SetBindAddress(INADDR_LOOPBACK);
    network = Kit::Network::AcquireInstance();
  }
  ~StationKit() {
    Kit::Network::ReleaseInstance();
    Kit::Core::Release();
    Kit::RootTransport::UseThreads(true);
  }
  Kit::Core* core;
  Kit::Network* network;
};

TEST(BackendLogin, LoginOverTheNetworkOpensOnlyWithTheRightPassword) {
  const std::string scratch = online_test::MakeScratch();
  const std::string data = scratch + "/state";
  const std::string address = "127.79." + std::to_string(::getpid() % 250 + 1) + ".1";
  ASSERT_EQ(online_test::Run({kBackend, "--data", data, "add-account", "alice"}, "alice-pw\n", scratch, "add"), 0);
  online_test::Process server({kBackend, "--data", data, "--address", address}, "", scratch, "serve");
  ASSERT_TRUE(server.WaitForError("listening on UDP")) << server.Error();

  {
    StationKit kit;
    Kit::Core* core = kit.core;
    Kit::RootTransport& root = kit.network->GetRootTransport();
    Kit::RUDPTransport transport(3);
    Kit::ConnectionManager manager(static_cast<Kit::EndPointEventHandler*>(nullptr));
    manager.AddTransport(&transport, true);
    uint16_t port = 0;
    ASSERT_TRUE(root.StartListen(0, &port));
    ASSERT_TRUE(transport.Open(root, port, 2));

    Kit::StationURL url("rudp:/");
    in_addr a{};
    ASSERT_EQ(::inet_pton(AF_INET, address.c_str(), &a), 1);
    url.SetInetAddress(ntohl(a.s_addr), 13015);
    url.SetStreamID(1);
    Kit::CallContext call;
    Kit::EndPoint* endPoint = nullptr;
    ASSERT_TRUE(manager.Connect(&call, nullptr, nullptr, {url}, &endPoint, 0));
    ASSERT_TRUE(ServeUntil(core, [&] { return call.GetState() != Kit::CallContext::kCallInProgress; }));
    ASSERT_EQ(call.GetState(), Kit::CallContext::kCallSuccess) << server.Error();
    ASSERT_NE(endPoint, nullptr);
    Replies replies;
    endPoint->SetEventHandler(&replies);

    // Login calls: call IDs 1 to 3, in the remote-call layer's form.
    const char* names[] = {"alice", "mallory", ""};
    for (uint32_t i = 0; i < 3; ++i) {
      Kit::Message m;
      m.AddUInt8(0x8A);
      m.AddUInt32(i + 1);
      m.AddUInt32(backend::tgs::kLogin);
      m.AddString(names[i]);
      Kit::Buffer packet(m.GetPayloadSize());
      packet.Write(m.GetBuffer()->GetData() + Kit::Message::kHeaderSize, m.GetPayloadSize(), 0);
      ASSERT_TRUE(endPoint->Send(packet, Kit::EndPoint::kSendReliable).IsSuccess());
    }
    ASSERT_TRUE(ServeUntil(core, [&] { return replies.Count() >= 3; })) << server.Error();

    uint32_t principal = 0;
    for (const auto& bytes : replies.packets) {
      auto* b = new Kit::Buffer(static_cast<uint32_t>(bytes.size() + 4));
      const uint32_t n = static_cast<uint32_t>(bytes.size());
      const uint8_t header[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0, 0};
      b->Write(header, 4);
      b->Write(bytes.data(), n);
      Kit::Message r(b);
      uint8_t key = 0, ok = 0;
      uint32_t callId = 0, method = 0, result = 0, pid = 0;
      ASSERT_TRUE(r.ExtractUInt8(key) && r.ExtractUInt8(ok) && r.ExtractUInt32(callId) && r.ExtractUInt32(method) &&
                  r.ExtractUInt32(result) && r.ExtractUInt32(pid));
      EXPECT_EQ(key, 0x0A);
      EXPECT_EQ(ok, 1);
      EXPECT_EQ(method, backend::tgs::kLogin | 0x8000);
      Kit::Buffer loginData;
      ASSERT_TRUE(r.ExtractBuffer(loginData));
      if (callId == 1) {
        ASSERT_EQ(result, backend::tgs::kSuccess);
        principal = pid;
        // The station's proof: its key opens the login data; another does not.
        for (const char* password : {"alice-pw", "alice-pW"}) {
          Kit::Key k;
          ASSERT_TRUE(Kit::PasswordKey::Derive(reinterpret_cast<const uint8_t*>(password), std::strlen(password),
                                               Kit::PasswordKey::LoginRounds(pid), k));
          Kit::Buffer plain;
          EXPECT_EQ(Kit::KerberosEncryption::Decrypt(loginData, k, plain), std::string(password) == "alice-pw")
              << password;
        }
      } else {
        EXPECT_EQ(result, callId == 2 ? backend::tgs::kUnknownPrincipal : backend::tgs::kInvalidArgument);
        EXPECT_EQ(pid, 0u);
      }
    }
    EXPECT_NE(principal, 0u);
    endPoint->SetEventHandler(nullptr);
    transport.Close();
    root.StopListen(port);
    // The transports' periodic jobs, let go above, end at their next run.
    for (int i = 0; i < 10; ++i) Kit::Scheduler::Dispatch(core->GetScheduler(), 10, 0);
  }

  ASSERT_TRUE(server.Signal(SIGTERM));
  EXPECT_EQ(server.Wait(), 0) << server.Error();
  EXPECT_NE(server.Error().find("login: principal"), std::string::npos) << server.Error();
  EXPECT_EQ(server.Error().find("alice-pw"), std::string::npos);
  online_test::RemoveTree(scratch);
}

}  // namespace
