// The notification protocol (ID 14): the back end calls it on a logged-in
// station to hand it an event. Its numbers and its one record, as both
// sides speak them.
#pragma once
#include <cstdint>

#include "kit/Core/String.h"

namespace Kit {

class Message;

namespace Notification {
inline constexpr uint32_t kProtocolId = 14;
inline constexpr uint32_t kProcessNotificationEvent = 1;
// The longest text an event carries.
inline constexpr uint32_t kMaxTextBytes = 1024;
}  // namespace Notification

// Four numbers and a text; the kit passes them on without reading them.
struct NotificationEvent {
  uint32_t values[4] = {};
  String text;

  bool AddToMessage(Message& m) const;
  // False when the record does not read whole or its text is over the cap.
  bool ExtractFromMessage(Message& m);
};

}  // namespace Kit
