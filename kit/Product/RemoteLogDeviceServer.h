// The remote log server: a server protocol (ID 1) on a request broker whose
// method 1 carries one log line, handed to the attached log device. The
// request layout is in docs/remote_log.md.
#pragma once
#include <cstdint>

#include "kit/Core/Log.h"
#include "kit/Core/Result.h"

namespace Kit {

class Message;

// A server protocol: runs one request's method with its arguments and
// answers the result that goes back to the caller.
class ServerProtocol {
 public:
  virtual ~ServerProtocol() = default;
  virtual Result Dispatch(uint32_t method, Message& args) = 0;
};

// What a server protocol needs of its request broker.
class ServerProtocolRegistry {
 public:
  virtual ~ServerProtocolRegistry() = default;
  virtual bool RegisterServer(uint32_t protocolId, ServerProtocol* server) = 0;
  virtual void UnregisterServer(uint32_t protocolId) = 0;
};

class RemoteLogDeviceServer : public ServerProtocol {
 public:
  static constexpr uint32_t kProtocolId = 1;
  static constexpr uint32_t kMethodLog = 1;
  static constexpr uint32_t kUnknownMethod = 0x80010002u;
  // A line that does not read whole (its length passes the request's end,
  // or it lacks its NUL).
  static constexpr uint32_t kBadLine = 0xE0000019u;

  // Registers on broker under protocol 1.
  explicit RemoteLogDeviceServer(ServerProtocolRegistry* broker);
  RemoteLogDeviceServer(const RemoteLogDeviceServer&) = delete;
  RemoteLogDeviceServer& operator=(const RemoteLogDeviceServer&) = delete;
  // Unregisters.
  ~RemoteLogDeviceServer() override;

  // The device lines go to (not owned; null drops them).
  void SetDevice(LogDevice* device) { device_ = device; }

  Result Dispatch(uint32_t method, Message& args) override;

 private:
  ServerProtocolRegistry* broker_;
  LogDevice* device_ = nullptr;
};

}  // namespace Kit
