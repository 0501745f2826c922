// A connection to another station, made by a transport. The transport owns
// its end points and counts the references to them; users take and drop
// references through the transport, so that none is freed while a job or
// handler holds it.
#pragma once
#include <atomic>
#include <cstdint>

#include "kit/Core/Buffer.h"
#include "kit/Core/Protocol.h"
#include "kit/Core/Result.h"
#include "kit/Plugins/StationURL.h"

namespace Kit {

class EndPoint;
class EndPointEventHandler;
class TraceLog;
class Transport;

// The end of a Connect or Disconnect: the end point, the caller's context
// and the outcome.
using EndPointCallback = void (*)(EndPoint* endPoint, uint64_t context, const Result& result);

// A protocol sends through an end point and reads its caller's identity
// from it.
class EndPoint : public RootObject, public ProtocolEndPoint {
 public:
  enum State : int { kNotConnected = 0, kConnecting = 1, kConnected = 2, kDisconnecting = 3, kFaulty = 4 };
  static const char* GetStateName(int state);
  // Event codes handed to the event handler.
  static constexpr uint32_t kEventConnected = 1;
  static constexpr uint32_t kEventDisconnected = 2;  // the peer disconnected
  static constexpr uint32_t kEventFaulty = 3;        // the peer went silent or stopped acknowledging
  // Send options.
  static constexpr uint32_t kSendReliable = 0x1;
  static constexpr uint32_t kSendMarked = 0x2;  // the packet carries flag 0x80
  static constexpr uint32_t kSendBundled = 0x8;  // handled by bundling before the send
  // Result codes.
  static constexpr uint32_t kMessageTooLarge = 0x8001000Au;
  static constexpr uint32_t kHandlerAlreadySet = 0x8001000Eu;
  // Per-end-point options (copied from the transport's).
  static constexpr uint32_t kOptionFaultTimeout = 259;
  static constexpr uint32_t kOptionKeepAlive = 260;

  EndPoint(Transport* transport, const StationURL& url);
  EndPoint(const EndPoint&) = delete;
  EndPoint& operator=(const EndPoint&) = delete;

  // One more reference, through the transport.
  EndPoint* AcquireReference();
  bool IsNotConnected() const { return GetState() == kNotConnected; }
  bool IsConnecting() const { return GetState() == kConnecting; }
  bool IsDisconnecting() const { return GetState() == kDisconnecting; }
  bool IsFaulty() const { return GetState() == kFaulty; }
  bool IsConnected() const { return GetState() == kConnected; }
  // The one-byte flag; setting and clearing tell the transport.
  bool TestFlag() const { return m_flag != 0; }
  bool TestFlagClear() const { return m_flag == 0; }
  void SetFlag();
  void ClearFlag();
  virtual int GetState() const { return m_state; }
  virtual Result SetEventHandler(EndPointEventHandler* handler);
  EndPointEventHandler* GetEventHandler() const { return m_handler; }
  virtual uint32_t GetExtension() { return 0; }
  virtual TraceLog* GetTraceLog();
  // Options 259 and 260; other IDs answer false.
  virtual bool SetOption(uint32_t id, uint32_t value);
  virtual bool GetOption(uint32_t id, uint32_t& value) const;
  const StationURL& GetURL() const { return m_url; }
  // Smoothed round-trip time and its mean deviation, in ms.
  virtual uint32_t GetRoundTripTime() const { return 0; }
  virtual uint32_t GetRoundTripDeviation() const { return 0; }
  // The reply data the accepting side sent with its acceptance of this
  // end point's connection; false when there is none.
  virtual bool GetConnectionReply(Buffer& out) const {
    (void)out;
    return false;
  }
  // Connects with the connection data to url (the end point's own URL when
  // null); the callback, when given, tells the outcome.
  virtual Result Connect(const Buffer* data = nullptr, const StationURL* url = nullptr,
                         EndPointCallback callback = nullptr, uint64_t context = 0, uint32_t timeoutMs = 0);
  virtual Result Disconnect(EndPointCallback callback = nullptr, uint64_t context = 0, uint32_t timeoutMs = 0);
  // Sends a message with the send options (kSend...).
  Result Send(const Buffer& message, uint32_t options) override;
  ~EndPoint() override;

  // Tells the event handler, if any.
  void SignalEvent(uint32_t code);
  // Uses: a user keeps the end point in use while it works with it.
  void RaiseUse() { ++m_uses; }
  void LowerUse() {
    if (m_uses > 0) --m_uses;
  }
  bool IsInUse() const { return m_uses != 0; }
  // Reference counting, for the transport.
  uint32_t AddRef() { return ++m_references; }
  uint32_t DropRef() { return m_references == 0 ? 0 : --m_references; }
  uint32_t GetReferenceCount() const { return m_references; }

  Transport* GetTransport() const { return m_transport; }
  uint32_t GetConnectionID() const { return m_connectionID; }
  void SetConnectionID(uint32_t id) { m_connectionID = id; }
  uint32_t GetPeerConnectionID() const { return m_peerConnectionID; }
  uint32_t GetPrincipalID() const { return m_principalID; }
  uint32_t GetConnectionId() const override { return m_connectionID; }
  uint32_t GetPrincipalId() const override { return m_principalID; }
  void SetPrincipalID(uint32_t id) { m_principalID = id; }
  // The handle of the station at the far side; the session layer sets it.
  uint32_t GetFarStation() const { return m_farStation; }
  void SetFarStation(uint32_t handle) { m_farStation = handle; }
  uint64_t GetUserData() const { return m_userData; }
  void SetUserData(uint64_t data) { m_userData = data; }
  void Trace(uint32_t flags) const;

 protected:
  void SetURL(const StationURL& url) { m_url = url; }
  std::atomic<int> m_state{kNotConnected};  // read by users without the transport's lock
  uint32_t m_peerConnectionID = 0;

 private:
  Transport* m_transport;
  StationURL m_url;
  EndPointEventHandler* m_handler = nullptr;
  uint64_t m_userData = 0;
  uint32_t m_principalID = 0;
  uint32_t m_connectionID = 0;
  uint32_t m_farStation = 0;
  uint32_t m_references = 0;
  uint32_t m_uses = 0;
  uint8_t m_flag = 0;
};

}  // namespace Kit
