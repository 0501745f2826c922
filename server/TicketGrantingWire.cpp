// The ticket-granting requests' reader, apart from the service so that the
// fuzz target reads with it exactly as the back end does.
#include "kit/Core/String.h"
#include "server/TicketGranting.h"

namespace backend::tgs {
namespace {

bool Text(Kit::Message& m, std::string* out) {
  Kit::String s;
  if (!m.ExtractString(s)) return false;
  *out = s.CStr();
  return true;
}

}  // namespace

bool ReadRequest(uint32_t method, Kit::Message& request, Request* out) {
  *out = Request{};
  out->method = method;
  switch (method) {
    case kLogin: return Text(request, &out->name);
    case kLoginEx: {
      if (!Text(request, &out->name) || !Text(request, &out->extraType) || !request.ExtractUInt32(out->extraBytes)) {
        return false;
      }
      // Capped before anything is reserved for it.
      if (out->extraBytes > kMaxExtraDataBytes || out->extraBytes > request.GetBytesLeft()) return false;
      std::vector<uint8_t> skipped(out->extraBytes);
      return out->extraBytes == 0 || request.ExtractUInt8Array(skipped.data(), out->extraBytes);
    }
    case kRequestTicket: return request.ExtractUInt32(out->source) && request.ExtractUInt32(out->target);
    default: return false;
  }
}

}  // namespace backend::tgs
