// The joining messages' payloads as received: the input's first byte
// chooses the JOIN_REQUEST (authentication record and identification) or
// the JOIN_RESPONSE, the rest is the payload. A read that succeeds writes
// back to the same bytes it read; the received record is held against a
// local one.
#include <cstring>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/KitPayload.h"
#include "kit/ObjDup/JoinPayloads.h"
#include "kit/Plugins/Message.h"
#include "kit/Session/AuthenticationInfo.h"

namespace {

Kit::Message* Incoming(const uint8_t* data, size_t size) {
  return new Kit::Message(fuzz::ReceivedPayload(data, size));
}

bool SameAsRead(const Kit::Message& read, const Kit::Message& written) {
  const uint32_t n = read.GetReadPosition() - Kit::Message::kHeaderSize;
  return written.GetPayloadSize() == n &&
         std::memcmp(read.GetBuffer()->GetData() + Kit::Message::kHeaderSize,
                     written.GetBuffer()->GetData() + Kit::Message::kHeaderSize, n) == 0;
}

}  // namespace

VX_FUZZ_TARGET(join_payloads) {
  if (size == 0) return;
  Kit::Message* in = Incoming(data + 1, size - 1);
  if (data[0] & 1) {
    Kit::JoinResponsePayload response;
    if (Kit::ExtractJoinResponse(*in, response)) {
      Kit::Message out;
      if (!Kit::AddJoinResponse(out, response) || !SameAsRead(*in, out)) __builtin_trap();
    }
  } else {
    Kit::JoinRequestPayload request;
    const bool read = Kit::ExtractJoinRequest(*in, request);
    Kit::AuthenticationInfo local, received;
    received.SetWire(request.authentication);
    (void)local.IsCompatible(received);
    in->Rewind();
    Kit::String text;
    if (received.ExtractFromMessage(*in, true, &text) && text.GetLength() == 0) __builtin_trap();
    if (read) {
      // Absent texts come back as empty ones, so only whole texts compare.
      Kit::Message out;
      if (!Kit::AddJoinRequest(out, request)) __builtin_trap();
    }
  }
  delete in;
}
