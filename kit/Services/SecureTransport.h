// Secure connections: RUDP connections whose URLs have the scheme "rudps"
// and whose opening carries a ticket. The secure transport sits on the
// service transport's RUDP transport; a secure end point holds the RUDP
// end point of the real connection once its connect job has made it.
//
// Opening: the job obtains a ticket for the target principal and, when
// the target URL names no address, the places the target can be reached
// (from the secure-connection service), then connects with a connection
// request that proves the ticket and checks that the reply answers its
// check value. The accepting side's check is CheckConnectionRequest.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "kit/Core/Buffer.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/Job.h"
#include "kit/Core/Protocol.h"
#include "kit/Core/Result.h"
#include "kit/Core/Time.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/SecureConnectionProtocol.h"
#include "kit/Plugins/StationURL.h"
#include "kit/Plugins/Transport.h"

namespace Kit {

class AuthenticationClient;
class Credentials;
class JobConnectSecureEndPoint;
class RUDPTransport;
class SecureConnectionClient;
class SecureEndPoint;
class Ticket;

namespace Secure {
inline constexpr uint32_t kNotSupported = 0x80050001u;     // also: the RUDP connect failed
inline constexpr uint32_t kNoTarget = 0x80050003u;         // no principal, connection or place to connect to
inline constexpr uint32_t kCannotStart = 0x8001000Du;      // a request or the connect could not be started
inline constexpr uint32_t kTimedOut = 0x80050008u;         // a waiting Connect ran out of time
inline constexpr uint32_t kBadReply = 0x8005000Au;         // the reply does not answer the check value
inline constexpr uint32_t kPending = 0x00010001u;          // a job's result before it ends
// Requests remembered by the accepting side, so that a recorded request
// replayed on another connection is refused.
inline constexpr size_t kRememberedRequests = 1024;
}  // namespace Secure

class SecureTransport : public Transport {
 public:
  // inner: the service transport's RUDP transport (not owned); the two
  // clients are owned from here on.
  SecureTransport(RUDPTransport* inner, AuthenticationClient* authentication, SecureConnectionClient* secure);
  ~SecureTransport() override;

  // The accepting side's check of a connection request (installed on the
  // service transport's connection manager with this transport as
  // context): refuses a request without data, a ticket that does not open
  // with this station's key, a request that does not open with the
  // ticket's session key, one whose principal is not the ticket's, and a
  // request seen before; otherwise writes the reply and records the
  // ticket's principal on the new end point.
  static bool CheckConnectionRequest(void* context, EndPoint* endPoint, const Buffer& data, Buffer& reply);

  void SetCredentials(Credentials* credentials) { credentials_ = credentials; }
  Credentials* GetCredentials() const { return credentials_; }
  RUDPTransport* GetInnerTransport() const { return inner_; }
  AuthenticationClient* GetAuthenticationClient() const { return authentication_; }
  SecureConnectionClient* GetSecureConnectionClient() const { return secure_; }
  // The logged-in principal (0 before the login).
  uint32_t GetPrincipalID() const;

  // The transport interface.
  bool ProcessPacket(PacketIn* packet) override;
  void Service() override {}
  bool IsURLOfScheme(const StationURL& url) const override;
  const char* GetScheme() const override { return "rudps"; }
  EndPoint* CreateEndPoint(const StationURL& url) override;
  EndPoint* AcquireEndPointByConnectionID(uint32_t id) override;
  EndPoint* FindEndPointByUserData(uint64_t data) override;
  EndPoint* FindEndPointByConnectionID(uint32_t id) override;
  void ReleaseEndPoint(EndPoint* endPoint) override;
  void Reserved1() override;
  void Reserved2() override;
  Result SendTo(const StationURL& url, const Buffer& data) override;
  bool IsStreamTypeValid(uint32_t type) const override;
  Result SetOption(uint32_t id, uint32_t value) override;
  Result GetOption(uint32_t id, uint32_t& value) const override;
  // One URL ("rudps:/CID=..;PID=..") once the credentials hold both IDs.
  uint32_t GetLocalURLCount() override;
  StationURL* GetLocalURL(uint32_t index) override;
  Result ConnectEndPoint(EndPoint* endPoint, const Buffer* data, const StationURL* url, EndPointCallback callback,
                         uint64_t context, uint32_t timeoutMs) override;
  Result DisconnectEndPoint(EndPoint* endPoint, EndPointCallback callback, uint64_t context) override;
  Result SendOnEndPoint(EndPoint* endPoint, const Buffer& message, uint32_t options) override;

  // Its own operations.
  virtual SecureEndPoint* CreateSecureEndPoint(const StationURL& url);
  // A new "rudps:/" URL with the keys CID and PID.
  virtual StationURL* MakeURL(uint32_t connectionId, uint32_t principalId);
  virtual Result Unsupported();

 private:
  bool SeenBefore(uint32_t principal, uint32_t connection, uint32_t check);

  RUDPTransport* inner_;
  AuthenticationClient* authentication_;
  SecureConnectionClient* secure_;
  Credentials* credentials_ = nullptr;
  struct Seen {
    uint32_t principal, connection, check;
  };
  std::deque<Seen> seen_;
};

class SecureEndPoint : public EndPoint {
 public:
  SecureEndPoint(SecureTransport* transport, const StationURL& url);
  ~SecureEndPoint() override;

  // Opens the connection to the end point's URL (data and url are the
  // transport interface's and unused: the job builds the request). With a
  // callback: 0x00010001 at once, the callback tells the outcome. Without
  // one, off the scheduler: waits up to timeoutMs for the job (0x80050008
  // when it did not end); on the scheduler (the connection manager's
  // connect job) it does not wait, and the end point reports Connecting
  // until the job ends.
  Result Connect(const Buffer* data = nullptr, const StationURL* url = nullptr, EndPointCallback callback = nullptr,
                 uint64_t context = 0, uint32_t timeoutMs = 0) override;
  Result Disconnect(EndPointCallback callback = nullptr, uint64_t context = 0, uint32_t timeoutMs = 0) override;
  Result SetEventHandler(EndPointEventHandler* handler) override;
  Result Send(const Buffer& message, uint32_t options) override;

  int GetState() const override;
  bool SetOption(uint32_t id, uint32_t value) override;
  bool GetOption(uint32_t id, uint32_t& value) const override;
  uint32_t GetRoundTripTime() const override;
  uint32_t GetRoundTripDeviation() const override;

  // Adopts inner: its user data names this end point and it takes this
  // end point's event handler.
  void SetInnerEndPoint(EndPoint* inner);
  EndPoint* GetInnerEndPoint() const { return inner_; }
  // Lets go of the inner end point (handed back to its transport).
  void Detach();

  SecureTransport* GetSecureTransport() const;
  // The connect job's end (on the scheduler).
  void OnConnectJobEnded(JobConnectSecureEndPoint* job);

 private:
  static void OnInnerDisconnected(EndPoint* inner, uint64_t context, const Result& result);

  EndPoint* inner_ = nullptr;
  EndPointCallback connectCallback_ = nullptr;
  uint64_t connectContext_ = 0;
  EndPointCallback disconnectCallback_ = nullptr;
  uint64_t disconnectContext_ = 0;
  JobConnectSecureEndPoint* job_ = nullptr;  // while a connect runs
};

class JobConnectSecureEndPoint : public Job {
 public:
  enum Step : int32_t {
    kStartJob = 0,
    kRequestConnectionData = 1,
    kCheckConnectionData = 2,
    kPerformConnect = 3,
    kProcessConnectResult = 4,
    kCompleted = 5,
  };
  // Ends after timeoutMs at the latest (0: the kit's connection time-out);
  // its end is told to the end point (OnConnectJobEnded).
  JobConnectSecureEndPoint(SecureEndPoint* endPoint, const StationURL& target, uint32_t timeoutMs);
  ~JobConnectSecureEndPoint() override;

  void Execute() override;
  void CheckSuspended() override;
  static const char* GetStepName(int32_t step);
  int32_t GetStep() const { return step_; }
  const Result& GetResult() const { return result_; }
  const std::vector<ConnectionData>& GetCandidates() const { return candidates_; }
  // The end point is going away: the job ends without it.
  void Abandon();

 private:
  void StartJob();
  void CheckConnectionData();
  void RequestConnectionData();
  void PerformConnect();
  void ProcessConnectResult();
  void Complete(uint32_t result);
  void Suspend();
  void Finished();
  static void OnConnectEnded(JobConnectSecureEndPoint* job);

  int32_t step_ = kStartJob;
  SecureEndPoint* endPoint_;
  SecureTransport* transport_;
  StationURL target_;
  uint32_t targetPrincipal_ = 0;
  uint32_t targetConnection_ = 0;
  std::vector<ConnectionData> candidates_;
  Ticket* ticket_ = nullptr;
  CallContext ticketCall_;
  ProtocolCallContext dataCall_;
  CallContext connectCall_;
  bool ticketCallUsed_ = false;
  bool dataCallUsed_ = false;
  Buffer request_{256};
  Buffer reply_{64};
  uint32_t check_ = 0;
  EndPoint* inner_ = nullptr;
  Result result_{Secure::kPending};
  Time deadline_;
  bool completionCalled_ = false;
};

}  // namespace Kit
