#include "kit/Services/AnyObjectAdapter.h"

namespace Kit {
namespace ServiceWire {

bool ExtractText(Message& message, String& text) {
  const uint32_t at = message.GetReadPosition();
  if (message.ExtractString(text)) return true;
  // A null text moved past its two length bytes.
  if (message.GetReadPosition() != at + 2) return false;
  text = "";
  return true;
}

bool ExtractCount(Message& message, uint32_t& count, uint32_t minSize) {
  const uint32_t at = message.GetReadPosition();
  if (!message.ExtractUInt32(count)) return false;
  if (minSize != 0 && count > message.GetBytesLeft() / minSize) {
    message.SetReadPosition(at);
    EventLog::Log(EventLog::kWarning, "Dropped a list of %u elements with %u bytes left", count,
                  message.GetBytesLeft());
    return false;
  }
  return true;
}

bool TakeRest(MessageReader& reply, Message& into) {
  const uint32_t left = reply.GetBytesLeft();
  Buffer* buffer = into.GetBuffer();
  const uint32_t start = buffer->GetSize();
  if (!buffer->SetSize(start + left) || !reply.ReadBytes(buffer->GetData() + start, left)) return false;
  // Keep the header true to what follows it.
  const uint32_t payload = buffer->GetSize() - Message::kHeaderSize;
  for (uint32_t i = 0; i < Message::kHeaderSize; ++i) buffer->GetData()[i] = static_cast<uint8_t>(payload >> (8 * i));
  into.Rewind();
  return true;
}

Buffer PayloadOf(const Message& message) {
  const uint32_t size = message.GetPayloadSize();
  Buffer out(size != 0 ? size : 1);
  if (size != 0) out.Write(message.GetBuffer()->GetData() + Message::kHeaderSize, size, 0);
  return out;
}

}  // namespace ServiceWire
}  // namespace Kit
