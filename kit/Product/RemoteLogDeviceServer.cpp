#include "kit/Product/RemoteLogDeviceServer.h"

#include "kit/Core/String.h"
#include "kit/Plugins/Message.h"

namespace Kit {

RemoteLogDeviceServer::RemoteLogDeviceServer(ServerProtocolRegistry* broker) : broker_(broker) {
  if (broker_) broker_->RegisterServer(kProtocolId, this);
}

RemoteLogDeviceServer::~RemoteLogDeviceServer() {
  if (broker_) broker_->UnregisterServer(kProtocolId);
}

Result RemoteLogDeviceServer::Dispatch(uint32_t method, Message& args) {
  if (method != kMethodLog) return Result(kUnknownMethod);
  String line;
  if (!args.ExtractString(line)) {
    EventLog::Log(EventLog::kNotice, "RemoteLogDeviceServer: a log line that does not read whole is refused");
    return Result(kBadLine);
  }
  if (device_) device_->Output(LogEntry(line.CStr()));
  return Result(Result::kSuccess);
}

}  // namespace Kit
