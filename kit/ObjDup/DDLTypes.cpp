#include "kit/ObjDup/DDLTypes.h"

#include <vector>

#include "kit/Plugins/Message.h"

namespace Kit {

bool AddToMessage(Message& message, const String& text) { return message.AddString(text); }

bool ExtractFromMessage(Message& message, String& text) {
  uint16_t n = 0;
  if (!message.ExtractUInt16(n)) return false;
  if (n == 0) return true;
  if (message.GetBytesLeft() < n) {
    message.ExtractUInt8Array(nullptr, n);  // records the overrun
    return false;
  }
  // One byte more than read, so that a text without its NUL still ends.
  std::vector<char> chars(static_cast<size_t>(n) + 1, '\0');
  if (!message.ExtractUInt8Array(reinterpret_cast<uint8_t*>(chars.data()), n)) return false;
  text = chars.data();
  return true;
}

bool AddToMessage(Message& message, const StationURL& url) { return message.AddString(url.GetURL()); }

bool ExtractFromMessage(Message& message, StationURL& url) {
  String text;
  if (!ExtractFromMessage(message, text)) return false;
  if (!text.IsNull()) url.SetURL(text.CStr());
  return true;
}

bool AddToMessage(Message& message, const Result& result) { return message.AddUInt32(result.GetCode()); }

bool ExtractFromMessage(Message& message, Result& result) {
  uint32_t code = 0;
  if (!message.ExtractUInt32(code)) return false;
  result = Result(code);
  return true;
}

bool AddToMessage(Message& message, const Buffer& bytes) {
  return bytes.GetSize() == 0 || message.AddUInt8Array(bytes.GetData(), bytes.GetSize());
}

bool ExtractFromMessage(Message& message, Buffer& bytes) {
  const uint32_t left = message.GetBytesLeft();
  Buffer taken(left > 0 ? left : 1);
  if (left > 0 && (!taken.SetSize(left) || !message.ExtractUInt8Array(taken.GetData(), left))) return false;
  if (left == 0) taken.Clear();
  bytes = taken;
  return true;
}

}  // namespace Kit
