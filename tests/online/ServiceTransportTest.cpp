// The service transport and the service-client base without a server: the
// checksum seed of the service stream, the start's choice of port, and how
// a client binds, selects its end point and registers its protocols.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kit/Core/ClientProtocol.h"
#include "kit/Core/Core.h"
#include "kit/Core/MessageReader.h"
#include "kit/Core/Scheduler.h"
#include "kit/Host/HostNetwork.h"
#include "kit/ObjDup/ProtocolRequestBroker.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/RUDPTransport.h"
#include "kit/Services/Credentials.h"
#include "kit/Services/ServiceClient.h"
#include "kit/Services/ServiceTransport.h"

namespace {

// A kit core for one test, datagrams received inside dispatch.
struct KitScope {
  KitScope() {
    core = Kit::Core::Acquire();
    Kit::RootTransport::UseThreads(false);
    Kit::Host::SetBindAddress(INADDR_LOOPBACK);
  }
  ~KitScope() {
    for (int i = 0; i < 5; ++i) Kit::Scheduler::Dispatch(core->GetScheduler(), 1, 0);
    Kit::Core::Release();
    Kit::RootTransport::UseThreads(true);
    Kit::ServiceTransport::s_accessKey = Kit::String("");
  }
  Kit::Core* core;
};

TEST(ServiceTransport, ChecksumSeedComesFromTheAccessKey) {
  KitScope kit;
  struct Case {
    const char* key;
    uint8_t seed;
  };
  // The byte sum modulo 256: 'a'+'b'+'c' = 294.
  for (const Case& c : {Case{"", 0}, Case{"abc", 294 % 256}, Case{"\x80\x80", 0}}) {
    SCOPED_TRACE(c.key);
    Kit::ServiceTransport::s_accessKey = Kit::String(c.key);
    Kit::ClientServiceTransport transport;
    EXPECT_EQ(Kit::Network::GetInstance()->GetChecksumSeeds().Get(3), c.seed);
    uint32_t value = 0;
    ASSERT_TRUE(transport.GetRUDPTransport()->GetOption(Kit::RUDPTransport::kOptionFaultTimeout, value).IsSuccess());
    EXPECT_EQ(value, 60000u);
    ASSERT_TRUE(transport.GetRUDPTransport()->GetOption(Kit::RUDPTransport::kOptionKeepAlive, value).IsSuccess());
    EXPECT_EQ(value, 10000u);
  }
}

// A UDP port held by another socket on the loopback address.
class HeldPort {
 public:
  HeldPort() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~HeldPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

TEST(ServiceTransport, StartFallsBackToAnyPortUnlessForbidden) {
  KitScope kit;
  HeldPort held;
  ASSERT_NE(held.port(), 0);
  {
    Kit::ClientServiceTransport exact;
    EXPECT_FALSE(exact.Start(held.port(), 2, Kit::ServiceTransport::kStartManagerFlag |
                                                Kit::ServiceTransport::kStartExactPort));
    EXPECT_FALSE(exact.IsStarted());
    EXPECT_EQ(exact.GetLocalPort(), 0);
  }
  Kit::ClientServiceTransport transport;
  ASSERT_TRUE(transport.Start(held.port(), 2, Kit::ServiceTransport::kStartManagerFlag));
  EXPECT_TRUE(transport.IsStarted());
  EXPECT_NE(transport.GetLocalPort(), 0);
  EXPECT_NE(transport.GetLocalPort(), held.port());
  EXPECT_TRUE(Kit::Network::GetInstance()->GetRootTransport().IsListening(transport.GetLocalPort()));
  // Once started, a second start is refused.
  EXPECT_FALSE(transport.Start(0, 2, 0));

  EXPECT_FALSE(transport.IsTerminated());
  transport.Terminate();
  EXPECT_TRUE(transport.IsTerminated());
}

TEST(ServiceTransport, DeletingTheTransportClosesItsPort) {
  KitScope kit;
  Kit::Network* network = Kit::Network::AcquireInstance();
  uint16_t port = 0;
  {
    Kit::ClientServiceTransport transport;
    ASSERT_TRUE(transport.Start(0, 2, 0));
    port = transport.GetLocalPort();
    EXPECT_TRUE(network->GetRootTransport().IsListening(port));
  }
  EXPECT_FALSE(network->GetRootTransport().IsListening(port));
  Kit::Network::ReleaseInstance();
}

// A client that counts its hooks and remembers the end point it was given.
class CountingClient : public Kit::ServiceClient {
 public:
  CountingClient(int32_t kind, uint8_t protocol) : ServiceClient(kind), protocol_(protocol) {}
  bool RegisterProtocols() override {
    ++registrations;
    SelectEndPoint(protocol_);
    return registerResult;
  }
  void UpdateProtocolEndPoints() override {
    ++updates;
    given = GetEndPoint();
  }
  int registrations = 0, updates = 0;
  bool registerResult = true;
  Kit::EndPoint* given = nullptr;

 private:
  uint8_t protocol_;
};

class NullProtocol : public Kit::ClientProtocol {
 protected:
  bool ExtractCallResults(Kit::MessageReader&, Kit::CallContext*) override { return false; }
};

// End points that stand for the three servers (never connected).
struct ThreeEndPoints {
  ThreeEndPoints()
      : authentication(nullptr, Kit::StationURL("rudp:/port=1")),
        secure(nullptr, Kit::StationURL("rudps:/port=2")),
        special(nullptr, Kit::StationURL("rudps:/port=3")) {}
  void Into(Kit::Credentials& c) {
    c.SetAuthenticationEndPoint(&authentication);
    c.SetSecureEndPoint(&secure);
    c.SetSpecialEndPoint(&special);
  }
  Kit::EndPoint authentication, secure, special;
};

TEST(ServiceClient, BindSelectsTheEndPointOfItsKind) {
  KitScope kit;
  Kit::ClientServiceTransport transport;
  ThreeEndPoints e;
  auto* credentials = new Kit::Credentials(7, &transport);
  e.Into(*credentials);
  credentials->SetSpecialProtocols({20, 21});

  struct Case {
    int32_t kind;
    uint8_t protocol;
    Kit::EndPoint* expected;
  };
  const Case cases[] = {
      {Kit::ServiceClient::kAuthenticationConnection, 10, &e.authentication},
      {Kit::ServiceClient::kSecureConnection, 21, &e.secure},  // kind 2 never takes the special server
      {Kit::ServiceClient::kServiceConnection, 21, &e.special},
      {Kit::ServiceClient::kServiceConnection, 22, &e.secure},
      {7, 20, &e.special},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.protocol));
    CountingClient client(c.kind, c.protocol);
    ASSERT_TRUE(client.Bind(credentials));
    EXPECT_EQ(client.GetEndPoint(), c.expected);
    EXPECT_EQ(client.given, c.expected);
    EXPECT_EQ(client.GetServiceTransport(), &transport);
    EXPECT_EQ(client.GetRequestBroker(), transport.GetRequestBroker());
    EXPECT_FALSE(client.IsConnected());  // the end points never connected
  }
  // With no special protocols the same client calls through the secure end point.
  credentials->SetSpecialProtocols({});
  CountingClient plain(Kit::ServiceClient::kServiceConnection, 21);
  ASSERT_TRUE(plain.Bind(credentials));
  EXPECT_EQ(plain.GetEndPoint(), &e.secure);
  EXPECT_EQ(credentials->GetRefCount(), 2);  // the client's reference
  credentials->ReleaseRef();
}

TEST(ServiceClient, RegistersOnceAndTakesTheNewEndPointOnRebind) {
  KitScope kit;
  Kit::ClientServiceTransport transport;
  ThreeEndPoints first, second;
  auto* one = new Kit::Credentials(7, &transport);
  first.Into(*one);
  auto* two = new Kit::Credentials(7, &transport);
  second.Into(*two);

  CountingClient client(Kit::ServiceClient::kSecureConnection, 11);
  EXPECT_FALSE(client.Bind(nullptr));
  EXPECT_EQ(client.registrations, 0);

  // A first bind whose registration fails leaves nothing registered; the
  // next bind tries again.
  client.registerResult = false;
  EXPECT_FALSE(client.Bind(one));
  EXPECT_FALSE(client.AreProtocolsRegistered());
  client.registerResult = true;
  ASSERT_TRUE(client.Bind(one));
  EXPECT_EQ(client.registrations, 2);
  EXPECT_EQ(client.given, &first.secure);

  ASSERT_TRUE(client.Unbind());
  EXPECT_EQ(client.GetEndPoint(), nullptr);
  EXPECT_EQ(client.given, nullptr);
  EXPECT_EQ(client.GetCredentials(), nullptr);
  EXPECT_EQ(one->GetRefCount(), 1);
  EXPECT_TRUE(client.AreProtocolsRegistered());

  ASSERT_TRUE(client.Bind(two));
  EXPECT_EQ(client.registrations, 2);  // not registered a second time
  EXPECT_EQ(client.GetEndPoint(), &second.secure);
  EXPECT_EQ(client.given, &second.secure);
  const int updates = client.updates;
  EXPECT_GE(updates, 3);
  one->ReleaseRef();
  two->ReleaseRef();
}

TEST(ServiceClient, ExtraProtocolsTakeIdsFrom100To127) {
  KitScope kit;
  CountingClient unbound(Kit::ServiceClient::kServiceConnection, 50);
  auto* early = new NullProtocol;
  EXPECT_FALSE(unbound.RegisterExtraProtocol(early, 100));  // no service transport yet
  early->ReleaseRef();

  Kit::ClientServiceTransport transport;
  ThreeEndPoints e;
  auto* credentials = new Kit::Credentials(7, &transport);
  e.Into(*credentials);
  CountingClient client(Kit::ServiceClient::kServiceConnection, 50);
  ASSERT_TRUE(client.Bind(credentials));
  Kit::ProtocolRequestBroker* broker = transport.GetRequestBroker();
  std::vector<NullProtocol*> protocols;
  struct Case {
    uint8_t id;
    bool registered;
  };
  // 128 and up would share a key byte with a kit protocol (7-bit IDs).
  for (const Case& c : {Case{99, false}, Case{100, true}, Case{100, false}, Case{127, true}, Case{128, false},
                        Case{200, false}}) {
    SCOPED_TRACE(c.id);
    auto* p = new NullProtocol;
    EXPECT_EQ(client.RegisterExtraProtocol(p, c.id), c.registered);
    if (c.registered) {
      EXPECT_EQ(broker->FindProtocol(c.id, Kit::Protocol::kClient), p);
      EXPECT_EQ(p->GetEndPoint(), &e.secure);
      protocols.push_back(p);
    } else {
      p->ReleaseRef();
    }
  }
  EXPECT_EQ(broker->FindProtocol(100 & 0x7F, Kit::Protocol::kClient), protocols[0]);
  EXPECT_EQ(broker->FindProtocol(200 & 0x7F, Kit::Protocol::kClient), nullptr);
  for (NullProtocol* p : protocols) {
    broker->UnregisterProtocol(p);
    p->ReleaseRef();
  }
  client.Unbind();
  credentials->ReleaseRef();
}

TEST(Credentials, FieldsAndTheServiceTransport) {
  KitScope kit;
  Kit::ClientServiceTransport transport;
  auto* c = new Kit::Credentials(42, &transport);
  EXPECT_EQ(c->GetPrincipalID(), 42u);
  EXPECT_EQ(c->GetConnectionID(), 0u);
  EXPECT_EQ(c->GetRefCount(), 1);
  EXPECT_EQ(c->GetSecureEndPoint(), nullptr);
  c->SetSpecialProtocols({3, 4, 5});
  c->SetSpecialProtocols({9});
  EXPECT_EQ(c->GetSpecialProtocols(), std::vector<uint8_t>{9});
  EXPECT_TRUE(c->IsSpecialProtocol(9));
  EXPECT_FALSE(c->IsSpecialProtocol(3));
  EXPECT_EQ(c->TakeServiceTransport(), &transport);
  EXPECT_EQ(c->GetServiceTransport(), nullptr);
  EXPECT_EQ(c->TakeServiceTransport(), nullptr);
  c->ReleaseRef();
}

}  // namespace
