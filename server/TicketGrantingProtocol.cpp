#include "server/TicketGrantingProtocol.h"

namespace backend {

TicketGrantingProtocol::TicketGrantingProtocol(TicketGranting& service)
    : ServerProtocol(tgs::kProtocolId, "TicketGrantingProtocol"), service_(service) {}

void TicketGrantingProtocol::Dispatch(Kit::Message& request, Kit::Message& reply, bool& replyWritten) {
  replyWritten = true;
  uint32_t method = 0;
  Kit::Message values;
  if (!Kit::Protocol::ExtractMethodID(request, method) ||
      !service_.Handle(method & 0x7FFF, request, Kit::SecurityContext::GetCurrentPID(), values)) {
    SetReturnValue(Kit::Result(tgs::kMalformedRequest));
    return;
  }
  reply.AddUInt32((method & 0x7FFF) | Kit::Protocol::kReplyMethodBit);
  reply.AddUInt8Array(values.GetBuffer()->GetData() + Kit::Message::kHeaderSize, values.GetPayloadSize());
}

}  // namespace backend
