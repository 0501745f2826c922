#include "SecureStation.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <map>

#include "kit/Core/CallContext.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/String.h"
#include "kit/Host/HostNetwork.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/PasswordKey.h"
#include "kit/Plugins/SecureConnectionProtocol.h"
#include "kit/Plugins/Stream.h"
#include "kit/Plugins/TicketGrantingProtocol.h"

namespace online_test {

StationKit::StationKit() {
  core = Kit::Core::Acquire();
  Kit::RootTransport::UseThreads(false);
  Kit::Host::SetBindAddress(INADDR_LOOPBACK);
  network = Kit::Network::AcquireInstance();
}

StationKit::~StationKit() {
  // The transports' periodic jobs, let go by the stations, end at their next run.
  for (int i = 0; i < 10; ++i) Kit::Scheduler::Dispatch(core->GetScheduler(), 10, 0);
  Kit::Network::ReleaseInstance();
  Kit::Core::Release();
  Kit::RootTransport::UseThreads(true);
}

bool StationKit::ServeUntil(const std::function<bool()>& done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Kit::Scheduler::Dispatch(core->GetScheduler(), 10, 0);
  }
  return true;
}

// Replies are kept by call ID; requests of the back end's (protocol 14) go
// to the station's broker, which answers them.
class Station::Handler : public Kit::EndPointEventHandler {
 public:
  explicit Handler(Kit::ProtocolRequestBroker* broker) : broker_(broker) {}
  void OnMessageReceived(Kit::EndPoint* endPoint, Kit::PacketIn* packet) override {
    const Kit::Buffer& p = packet->GetPayload();
    if (p.GetSize() == 0) return;
    if (p.GetData()[0] & 0x80) {
      broker_->OnMessageReceived(endPoint, packet);
      return;
    }
    if (p.GetSize() < 6) return;
    const uint8_t* d = p.GetData();
    // key, success byte, then the call ID (success) or the error and the call ID.
    const uint32_t at = d[1] == 1 ? 2 : 6;
    if (p.GetSize() < at + 4) return;
    const uint32_t call = d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
    replies[call].assign(d, d + p.GetSize());
  }
  std::map<uint32_t, std::vector<uint8_t>> replies;

 private:
  Kit::ProtocolRequestBroker* broker_;
};

class Station::Notifications : public Kit::ServerProtocol {
 public:
  Notifications(std::vector<Kit::NotificationEvent>* events, const bool* refuse, int* refused)
      : ServerProtocol(Kit::Notification::kProtocolId, "TestNotifications"), events_(events), refuse_(refuse),
        refused_(refused) {}
  void Dispatch(Kit::Message& request, Kit::Message& reply, bool& replyWritten) override {
    replyWritten = true;
    uint32_t method = 0;
    Kit::NotificationEvent e;
    if (!Kit::Protocol::ExtractMethodID(request, method) || method != Kit::Notification::kProcessNotificationEvent ||
        !e.ExtractFromMessage(request)) {
      SetReturnValue(Kit::Result(Kit::TicketGranting::kMalformedRequest));
      return;
    }
    if (*refuse_) {
      ++*refused_;
      SetReturnValue(Kit::Result(Kit::TicketGranting::kInternalError));
      return;
    }
    events_->push_back(e);
    reply.AddUInt32(method | Kit::Protocol::kReplyMethodBit);
  }

 private:
  std::vector<Kit::NotificationEvent>* events_;
  const bool* refuse_;
  int* refused_;
};

Station::Station(StationKit& kit, const std::string& address)
    : kit_(kit), address_(address), root_(kit.network->GetChecksumSeeds()), handler_(std::make_unique<Handler>(&broker_)),
      notifications_(std::make_unique<Notifications>(&events_, &refuse_, &refused_)) {
  broker_.RegisterProtocol(notifications_.get(), Kit::Notification::kProtocolId);
  manager_.AddTransport(&transport_, true);
  if (root_.StartListen(0, &port_)) transport_.Open(root_, port_, 2);
}

Station::~Station() {
  for (Kit::EndPoint* e : open_) e->SetEventHandler(nullptr);
  transport_.Close();
  if (port_ != 0) root_.StopListen(port_);
  broker_.UnregisterProtocol(notifications_.get());
}

Kit::EndPoint* Station::Connect(uint16_t port, const Kit::Buffer* data) {
  Kit::StationURL url("rudp:/");
  in_addr a{};
  if (::inet_pton(AF_INET, address_.c_str(), &a) != 1) return nullptr;
  url.SetInetAddress(ntohl(a.s_addr), port);
  url.SetStreamID(1);
  Kit::CallContext call;
  Kit::EndPoint* endPoint = nullptr;
  if (!manager_.Connect(&call, data, nullptr, {url}, &endPoint, 5000)) return nullptr;
  if (!kit_.ServeUntil([&] { return call.GetState() != Kit::CallContext::kCallInProgress; })) return nullptr;
  if (call.GetState() != Kit::CallContext::kCallSuccess || endPoint == nullptr) return nullptr;
  endPoint->SetEventHandler(handler_.get());
  open_.push_back(endPoint);
  return endPoint;
}

bool Station::Disconnect(Kit::EndPoint* endPoint) {
  Kit::CallContext call;
  if (!manager_.Disconnect(&call, endPoint)) return false;
  return kit_.ServeUntil([&] { return call.GetState() != Kit::CallContext::kCallInProgress; });
}

bool Station::Call(Kit::EndPoint* endPoint, uint32_t protocol, uint32_t method,
                   const std::function<void(Kit::Message&)>& args, std::unique_ptr<Kit::Message>* answer, uint32_t* error) {
  const uint32_t id = nextCall_++;
  Kit::Message m;
  m.AddUInt8(static_cast<uint8_t>(0x80 | protocol));
  m.AddUInt32(id);
  m.AddUInt32(method);
  if (args) args(m);
  Kit::Buffer packet(m.GetPayloadSize());
  packet.Write(m.GetBuffer()->GetData() + Kit::Message::kHeaderSize, m.GetPayloadSize(), 0);
  if (!endPoint->Send(packet, Kit::EndPoint::kSendReliable).IsSuccess()) return false;
  if (!kit_.ServeUntil([&] { return handler_->replies.count(id) != 0; })) return false;
  const std::vector<uint8_t> bytes = handler_->replies[id];
  handler_->replies.erase(id);
  const uint8_t* d = bytes.data();
  if (d[1] != 1) {
    if (error) *error = d[2] | d[3] << 8 | d[4] << 16 | static_cast<uint32_t>(d[5]) << 24;
    return true;
  }
  if (error) *error = 0;
  // The values after key, success byte, call ID and method ID.
  auto* b = new Kit::Buffer(static_cast<uint32_t>(bytes.size() + 4));
  const uint32_t n = static_cast<uint32_t>(bytes.size() - 10);
  const uint8_t header[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16), 0};
  b->Write(header, 4);
  if (n) b->Write(d + 10, n);
  *answer = std::make_unique<Kit::Message>(b);
  return true;
}

bool Station::Login(uint16_t authPort, const std::string& name, const std::string& password, LoginTicket* out) {
  Kit::EndPoint* auth = Connect(authPort, nullptr);
  if (auth == nullptr) return false;
  std::unique_ptr<Kit::Message> answer;
  uint32_t error = 0;
  const bool called = Call(
      auth, Kit::TicketGranting::kProtocolId, Kit::TicketGranting::kLogin,
      [&](Kit::Message& m) { m.AddString(name.c_str()); }, &answer, &error);
  Kit::Message empty;
  Kit::Message& a = answer ? *answer : empty;
  uint32_t result = 0;
  Kit::Buffer data;
  Kit::Key key;
  Kit::KerberosEncryption own;
  const bool ok = called && error == 0 && a.ExtractUInt32(result) && result == Kit::TicketGranting::kSuccess &&
                  a.ExtractUInt32(out->principal) && a.ExtractBuffer(data) &&
                  Kit::PasswordKey::Derive(reinterpret_cast<const uint8_t*>(password.data()), password.size(),
                                           Kit::PasswordKey::LoginRounds(out->principal), key) &&
                  own.SetKey(key) && Kit::Tickets::ReadTicketAnswer(data, own, &out->session, &out->target, &out->ticket);
  Kit::SvcConnectionData connection;
  if (ok && connection.ExtractFromMessage(a)) out->secureUrl = connection.regularUrl.CStr();
  Disconnect(auth);
  return ok;
}

bool Station::RequestTicket(uint16_t authPort, const LoginTicket& login, const std::string& password, uint32_t target,
                            LoginTicket* out) {
  Kit::EndPoint* auth = Connect(authPort, nullptr);
  if (auth == nullptr) return false;
  std::unique_ptr<Kit::Message> answer;
  uint32_t error = 0, result = 0;
  const bool called = Call(
      auth, Kit::TicketGranting::kProtocolId, Kit::TicketGranting::kRequestTicket,
      [&](Kit::Message& m) {
        m.AddUInt32(login.principal);
        m.AddUInt32(target);
      },
      &answer, &error);
  Kit::Buffer data;
  Kit::Key key;
  Kit::KerberosEncryption own;
  out->principal = login.principal;
  const bool ok = called && error == 0 && answer && answer->ExtractUInt32(result) &&
                  result == Kit::TicketGranting::kSuccess && answer->ExtractBuffer(data) &&
                  Kit::PasswordKey::Derive(reinterpret_cast<const uint8_t*>(password.data()), password.size(),
                                           Kit::PasswordKey::LoginRounds(login.principal), key) &&
                  own.SetKey(key) && Kit::Tickets::ReadTicketAnswer(data, own, &out->session, &out->target, &out->ticket);
  Disconnect(auth);
  return ok;
}

Kit::Buffer Station::Request(const LoginTicket& t, uint32_t check, uint32_t connection) {
  Kit::Buffer request(256);
  Kit::Tickets::MakeConnectionRequest(t.ticket, t.session, t.principal, connection, check, request);
  return request;
}

Kit::EndPoint* Station::ConnectSecure(uint16_t securePort, const LoginTicket& t) {
  const Kit::Buffer request = Request(t, 0x1234567);
  return Connect(securePort, &request);
}

}  // namespace online_test
