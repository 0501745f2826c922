// Protocol 10 on the kit's remote-call layer: the broker hands each request
// here (after its call ID), and the answer goes back in the layer's reply
// form. The work is TicketGranting's.
#pragma once
#include "kit/ObjDup/ProtocolRequestBroker.h"
#include "server/TicketGranting.h"

namespace backend {

class TicketGrantingProtocol : public Kit::ServerProtocol {
 public:
  explicit TicketGrantingProtocol(TicketGranting& service);
  // A request that does not read, or an unknown method, is answered with the
  // call's failure (0x80010002) and nothing else.
  void Dispatch(Kit::Message& request, Kit::Message& reply, bool& replyWritten) override;

 private:
  TicketGranting& service_;
};

}  // namespace backend
