// The remote log server's request reader: the input is a whole request
// message (length header, u32 method, the method's arguments). A request
// either hands one NUL-terminated line, read within the input, to the
// device, or is answered with a failure and hands nothing.
#include <cstring>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "kit/Core/Buffer.h"
#include "kit/Core/Log.h"
#include "kit/ObjDup/ProtocolRequestBroker.h"
#include "kit/Plugins/Message.h"
#include "kit/Product/RemoteLogDeviceServer.h"

namespace {

struct Device : Kit::LogDevice {
  size_t lines = 0;
  size_t lastLength = 0;
  void Output(const Kit::LogEntry& entry) override {
    ++lines;
    lastLength = std::strlen(entry.GetText());
  }
};

}  // namespace

VX_FUZZ_TARGET(remote_log) {
  Kit::EventLog* log = Kit::EventLog::GetInstance();
  const int threshold = log->GetThreshold();
  log->SetThreshold(Kit::EventLog::kCritical + 1);  // drop reports quietly
  Kit::ProtocolRequestBroker broker;
  Device device;
  {
    Kit::RemoteLogDeviceServer server(&broker);
    server.SetDevice(&device);
    auto* bytes = new Kit::Buffer(size > 0 ? static_cast<uint32_t>(size) : 1);
    if (size > 0) bytes->Write(data, static_cast<uint32_t>(size));
    Kit::Message request(bytes);
    Kit::CallProtocolMethodOperation operation;
    operation.BeginCall();
    broker.GetOperationStack().Push(&operation);
    Kit::Message reply;
    bool written = false;
    broker.DispatchToProtocol(&server, request, reply, written, nullptr);
    broker.GetOperationStack().Pop(&operation);
    if (!written) __builtin_trap();
    if (operation.GetOutcome().IsSuccess() != (device.lines == 1)) __builtin_trap();
    if (device.lines == 1 && device.lastLength + 11 > size) __builtin_trap();  // read past the input
  }
  if (broker.GetProtocolCount() != 0) __builtin_trap();
  log->SetThreshold(threshold);
}
