// The interface of every transport: it receives packets as a stream of the
// root transport, makes and counts end points, and takes options. The
// operations the base defines answer as a transport without that feature.
#pragma once
#include <cstdint>

#include "kit/Core/Buffer.h"
#include "kit/Core/Result.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/StationURL.h"
#include "kit/Plugins/Stream.h"

namespace Kit {

// Told of what arrives outside any connection: requests to connect and
// connectionless datagrams.
class TransportEventHandler : public RootObject {
 public:
  virtual ~TransportEventHandler() = default;
  // A new end point asks to connect with data; true accepts it (reply
  // holds the reply data). The end point is the transport's.
  virtual bool OnConnectionRequest(EndPoint* endPoint, const Buffer& data, Buffer& reply) = 0;
  virtual void OnConnectionlessMessage(PacketIn* packet) { (void)packet; }
};

class Transport : public Stream {
 public:
  static constexpr uint32_t kNotImplemented = 0x80010002u;
  static constexpr uint32_t kNotSupported = 0x80050003u;
  static constexpr uint32_t kUnknownOption = 0x80010001u;

  ~Transport() override = default;
  bool ProcessPacket(PacketIn* packet) override = 0;
  // Time-outs, resends and keep-alives of the end points.
  virtual void Service() = 0;
  // Whether the URL's scheme is this transport's.
  virtual bool IsURLOfScheme(const StationURL& url) const;
  virtual const char* GetScheme() const = 0;
  // A new end point for the connecting side, with one reference for the
  // caller; null when the URL is not this transport's.
  virtual EndPoint* CreateEndPoint(const StationURL& url) = 0;
  // The end point of a connection ID with one more reference, or null.
  virtual EndPoint* AcquireEndPointByConnectionID(uint32_t id) = 0;
  // One more reference on an end point of this transport.
  virtual EndPoint* AcquireEndPoint(EndPoint* endPoint) {
    (void)endPoint;
    return nullptr;
  }
  virtual EndPoint* FindEndPointByUserData(uint64_t data) {
    (void)data;
    return nullptr;
  }
  // Without a reference.
  virtual EndPoint* FindEndPointByConnectionID(uint32_t id) {
    (void)id;
    return nullptr;
  }
  // Drops a reference taken by one of the acquiring operations.
  virtual void ReleaseEndPoint(EndPoint* endPoint) = 0;
  virtual void Reserved1() {}
  virtual void Reserved2() {}
  virtual Result Initialize() { return Result(Result::kSuccess); }
  virtual Result Terminate() { return Result(Result::kSuccess); }
  Result SetEventHandler(TransportEventHandler* handler);
  TransportEventHandler* GetEventHandler() const { return m_handler; }
  // A connectionless datagram to every station on the kit port.
  virtual Result SendBroadcast(const Buffer& data) {
    (void)data;
    return Result(kNotImplemented);
  }
  virtual Result SendTo(const StationURL& url, const Buffer& data) {
    (void)url;
    (void)data;
    return Result(kNotImplemented);
  }
  virtual Result Reserved3() { return Result(kNotImplemented); }
  virtual Result Reserved4() { return Result(kNotImplemented); }
  virtual bool IsStreamTypeValid(uint32_t type) const = 0;
  virtual Result SetOption(uint32_t id, uint32_t value) = 0;
  virtual Result GetOption(uint32_t id, uint32_t& value) const = 0;
  virtual uint32_t GetExtension() { return 0; }
  virtual Result Reserved5() { return Result(kNotSupported); }
  virtual uint32_t GetLocalURLCount() = 0;
  // A new URL the caller gives back through ReleaseLocalURL, or null.
  virtual StationURL* GetLocalURL(uint32_t index) = 0;
  virtual void ReleaseLocalURL(StationURL* url) { delete url; }
  virtual void PassValueToEndPoints(uint32_t value) { (void)value; }

  // The end point whose far-side station is handle, or null.
  virtual EndPoint* FindEndPointByFarStation(uint32_t handle) {
    (void)handle;
    return nullptr;
  }
  // An end point's flag changed.
  virtual void OnEndPointFlag(EndPoint* endPoint, bool set) {
    (void)endPoint;
    (void)set;
  }
  // The end point's state machine: connect, disconnect and send.
  virtual Result ConnectEndPoint(EndPoint* endPoint, const Buffer* data, const StationURL* url,
                                 EndPointCallback callback, uint64_t context, uint32_t timeoutMs) = 0;
  virtual Result DisconnectEndPoint(EndPoint* endPoint, EndPointCallback callback, uint64_t context) = 0;
  virtual Result SendOnEndPoint(EndPoint* endPoint, const Buffer& message, uint32_t options) = 0;

 private:
  TransportEventHandler* m_handler = nullptr;
};

}  // namespace Kit
