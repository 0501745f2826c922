#include "kit/Plugins/NotificationProtocol.h"

#include "kit/Plugins/Message.h"

namespace Kit {

bool NotificationEvent::AddToMessage(Message& m) const {
  for (uint32_t v : values) {
    if (!m.AddUInt32(v)) return false;
  }
  return m.AddString(text.CStr());
}

bool NotificationEvent::ExtractFromMessage(Message& m) {
  NotificationEvent read;
  for (uint32_t& v : read.values) {
    if (!m.ExtractUInt32(v)) return false;
  }
  if (!m.ExtractText(read.text) || read.text.GetLength() > Notification::kMaxTextBytes) return false;
  *this = read;
  return true;
}

}  // namespace Kit
