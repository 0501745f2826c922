#include "server/SecureConnectionProtocol.h"

#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/TicketGrantingProtocol.h"

namespace backend {

SecureConnectionProtocol::SecureConnectionProtocol(SecureConnections& service)
    : ServerProtocol(scp::kProtocolId, "SecureConnectionProtocol"), service_(service) {}

void SecureConnectionProtocol::Dispatch(Kit::Message& request, Kit::Message& reply, bool& replyWritten) {
  replyWritten = true;
  uint32_t method = 0;
  Kit::Message values;
  if (!Kit::Protocol::ExtractMethodID(request, method) ||
      !service_.Handle(method & 0x7FFF, request, GetCallerTransportEndPoint(), values)) {
    SetReturnValue(Kit::Result(Kit::TicketGranting::kMalformedRequest));
    return;
  }
  reply.AddUInt32((method & 0x7FFF) | Kit::Protocol::kReplyMethodBit);
  reply.AddUInt8Array(values.GetBuffer()->GetData() + Kit::Message::kHeaderSize, values.GetPayloadSize());
}

bool SecureConnectionManager::OnConnectionRequest(Kit::EndPoint* endPoint, const Kit::Buffer& data,
                                                  Kit::Buffer& reply) {
  if (!GetAcceptRequests() || !service_.Accept(endPoint, data, reply)) return false;
  if (ConnectionManager::OnConnectionRequest(endPoint, data, reply)) return true;
  service_.Ended(endPoint);
  return false;
}

void SecureListener::OnEndPointEvent(Kit::EndPoint* endPoint, uint32_t code) {
  broker_->OnEndPointEvent(endPoint, code);
  if (code == Kit::EndPoint::kEventDisconnected || code == Kit::EndPoint::kEventFaulty) service_->Ended(endPoint);
}

}  // namespace backend
