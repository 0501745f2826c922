// Service-protocol packets received by a request broker: the input is one
// packet as an end point delivers it (protocol byte first). The broker
// serves protocol 20 (method 1: u32 and a text, method 2: a u32 count and
// that many u32s) and its client, with calls 1 to 3 in progress. A request
// is served and its answer, read back as the reply it is, names its
// request's call; a reply ends at most one call.
#include <cstring>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/QuietKit.h"
#include "kit/Core/Buffer.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/ClientProtocol.h"
#include "kit/Core/Core.h"
#include "kit/Core/Log.h"
#include "kit/Core/MessageReader.h"
#include "kit/ObjDup/ProtocolRequestBroker.h"
#include "kit/Plugins/Message.h"
#include "support/EeRunner.h"

namespace {

class SumServer : public Kit::ServerProtocol {
 public:
  void Dispatch(Kit::Message& request, Kit::Message& reply, bool& written) override {
    written = true;
    uint32_t method = 0, a = 0, sum = 0;
    Kit::String text;
    bool read = Kit::Protocol::ExtractMethodID(request, method);
    if (read && (method & 0xFFFF) == 1) {
      read = request.ExtractUInt32(a) && request.ExtractString(text);
      sum = a + static_cast<uint32_t>(text.CStr() ? std::strlen(text.CStr()) : 0);
    } else if (read && (method & 0xFFFF) == 2) {
      read = request.ExtractUInt32(a);
      for (uint32_t i = 0, v = 0; read && i < a; ++i, sum += v) read = request.ExtractUInt32(v);
    } else {
      read = false;
    }
    if (!read) {
      SetReturnValue(Kit::Result(kErrUnknownMethod));
      return;
    }
    reply.AddUInt32((method & 0xFFFF) | kReplyMethodBit);
    reply.AddUInt32(sum);
  }
};

class SumClient : public Kit::ClientProtocol {
 protected:
  bool ExtractCallResults(Kit::MessageReader& reply, Kit::CallContext*) override {
    uint32_t method = 0, sum = 0;
    return reply.ReadUInt32(method) && reply.ReadUInt32(sum);
  }
};

int Ended(Kit::CallContext* const* calls) {
  int n = 0;
  for (int i = 0; i < 3; ++i) n += Kit::CallContext::IsFinal(calls[i]->GetState()) ? 1 : 0;
  return n;
}

Kit::Buffer PacketOf(const Kit::Message& m) {
  Kit::Buffer b(m.GetPayloadSize() ? m.GetPayloadSize() : 1);
  b.Write(m.GetBuffer()->GetData() + Kit::Message::kHeaderSize, m.GetPayloadSize(), 0);
  return b;
}

}  // namespace

VX_FUZZ_TARGET(protocol_broker) {
  console::test::RunOnEe([&] {
    fuzz::QuietKit quiet;
    {
      Kit::ProtocolRequestBroker broker;
      SumServer server;
      SumClient client;
      broker.RegisterProtocol(&server, 20);
      broker.RegisterProtocol(&client, 20);
      Kit::CallContext* calls[3];
      for (auto& c : calls) {
        c = new Kit::CallContext;
        c->RegisterCall();
        c->Start();
      }
      Kit::Buffer packet(size > 0 ? static_cast<uint32_t>(size) : 1);
      if (size > 0) packet.Write(data, static_cast<uint32_t>(size), 0);
      Kit::CallProtocolMethodOperation received;
      broker.ProcessMessage(received, nullptr, packet);
      const bool isRequest = size > 0 && Kit::Protocol::IsRequestKey(data[0]);
      // A request is served with no end point to answer; a reply ends at
      // most one call.
      if (Ended(calls) > (isRequest ? 0 : 1)) __builtin_trap();
      if (isRequest) {
        Kit::Message request;
        request.AddUInt8Array(data, static_cast<uint32_t>(size));
        uint8_t key = 0;
        request.ExtractUInt8(key);
        Kit::CallProtocolMethodOperation operation;
        operation.BeginCall();
        broker.GetOperationStack().Push(&operation);
        Kit::Message reply;
        const bool answered = broker.DispatchRequest(key, request, reply, operation, nullptr);
        broker.GetOperationStack().Pop(&operation);
        if (answered) {
          const Kit::Buffer back = PacketOf(reply);
          if (back.GetData()[0] != Kit::Protocol::FlipKey(key)) __builtin_trap();
          broker.ProcessMessage(received, nullptr, back);
          if (Ended(calls) > 1) __builtin_trap();
          uint32_t callId = 0;
          std::memcpy(&callId, data + 1, 4);  // a request that was answered had its call ID
          const bool ours = key == 0x94 && callId >= 1 && callId <= 3;
          if (ours != (Ended(calls) == 1)) __builtin_trap();
        }
      }
      for (auto* c : calls) c->ReleaseRef();
      broker.UnregisterProtocol(&server);
      broker.UnregisterProtocol(&client);
    }
  });
}
