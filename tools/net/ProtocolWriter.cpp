#include "tools/net/ProtocolWriter.h"

namespace tools {

void ProtocolWriter::U32(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

ProtocolWriter::Bytes ProtocolWriter::Request(uint32_t protocol, uint32_t callId, uint32_t method,
                                              const Bytes& arguments) {
  Bytes out{static_cast<uint8_t>((protocol & 0x7F) | 0x80)};
  U32(out, callId);
  U32(out, method);
  out.insert(out.end(), arguments.begin(), arguments.end());
  return out;
}

ProtocolWriter::Bytes ProtocolWriter::SuccessReply(uint32_t protocol, uint32_t callId, uint32_t method,
                                                   const Bytes& results) {
  Bytes out{static_cast<uint8_t>(protocol & 0x7F), 1};
  U32(out, callId);
  U32(out, method | 0x8000);
  out.insert(out.end(), results.begin(), results.end());
  return out;
}

ProtocolWriter::Bytes ProtocolWriter::FailureReply(uint32_t protocol, uint32_t error, uint32_t callId) {
  Bytes out{static_cast<uint8_t>(protocol & 0x7F), 0};
  U32(out, error);
  U32(out, callId);
  return out;
}

}  // namespace tools
