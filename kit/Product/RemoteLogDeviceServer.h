// The remote log server: server protocol 1 on a request broker, whose
// method 1 carries one log line, handed to the attached log device. The
// request layout is in docs/remote_log.md.
#pragma once
#include <cstdint>

#include "kit/Core/Log.h"
#include "kit/Core/Result.h"
#include "kit/ObjDup/ProtocolRequestBroker.h"

namespace Kit {

class Message;

class RemoteLogDeviceServer : public ServerProtocol {
 public:
  static constexpr uint32_t kProtocolId = 1;
  static constexpr uint32_t kMethodLog = 1;
  static constexpr uint32_t kUnknownMethod = 0x80010002u;
  // A line that does not read whole (its length passes the request's end,
  // or it lacks its NUL).
  static constexpr uint32_t kBadLine = 0xE0000019u;

  // Registers on broker under protocol 1.
  explicit RemoteLogDeviceServer(ProtocolRequestBroker* broker);
  // Unregisters.
  ~RemoteLogDeviceServer() override;

  // The device lines go to (not owned; null drops them).
  void SetDevice(LogDevice* device) { device_ = device; }

  // Method 1 hands its line to the device; the call's result is 0x00010001,
  // kUnknownMethod or kBadLine.
  void Dispatch(Message& request, Message& reply, bool& replyWritten) override;

 private:
  ProtocolRequestBroker* broker_;
  LogDevice* device_ = nullptr;
};

}  // namespace Kit
