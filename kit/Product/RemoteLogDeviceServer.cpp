#include "kit/Product/RemoteLogDeviceServer.h"

#include "kit/Core/String.h"
#include "kit/Plugins/Message.h"

namespace Kit {

RemoteLogDeviceServer::RemoteLogDeviceServer(ProtocolRequestBroker* broker)
    : ServerProtocol(kProtocolId, "RemoteLogDeviceServer"), broker_(broker) {
  if (broker_) broker_->RegisterProtocol(this, kProtocolId);
}

RemoteLogDeviceServer::~RemoteLogDeviceServer() {
  if (broker_) broker_->UnregisterProtocol(this);
}

void RemoteLogDeviceServer::Dispatch(Message& request, Message& reply, bool& replyWritten) {
  replyWritten = true;
  uint32_t method = 0;
  if (!Protocol::ExtractMethodID(request, method) || (method & 0xFFFF) != kMethodLog) {
    SetReturnValue(Result(kUnknownMethod));
    return;
  }
  String line;
  if (!request.ExtractString(line)) {
    EventLog::Log(EventLog::kNotice, "RemoteLogDeviceServer: a log line that does not read whole is refused");
    SetReturnValue(Result(kBadLine));
    return;
  }
  if (device_) device_->Output(LogEntry(line.CStr()));
  reply.AddUInt32((method & 0xFFFF) | kReplyMethodBit);
}

}  // namespace Kit
