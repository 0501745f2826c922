// A ticket-granting request as the back end receives it: the first byte picks
// the method (1 to 3, or any other), the rest is the payload after the method
// ID. A read either refuses or gives arguments within their caps.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/KitPayload.h"
#include "server/TicketGranting.h"

VX_FUZZ_TARGET(tgs_request) {
  if (size == 0) return;
  const uint32_t method = data[0] % 5;
  Kit::Message m(fuzz::ReceivedPayload(data + 1, size - 1));
  backend::tgs::Request r;
  if (!backend::tgs::ReadRequest(method, m, &r)) return;
  if (method < backend::tgs::kLogin || method > backend::tgs::kRequestTicket) __builtin_trap();
  if (r.extraBytes > backend::tgs::kMaxExtraDataBytes) __builtin_trap();
  if (r.name.size() > Kit::Message::kMaxStringLength) __builtin_trap();
}
