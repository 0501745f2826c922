// A session description as a LAN reply carries it: read, every attribute
// within its limits, and what was read written and read again the same.
#include <cstring>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/KitPayload.h"
#include "kit/Plugins/Message.h"
#include "kit/Session/SessionDescription.h"

VX_FUZZ_TARGET(session_description) {
  Kit::Message m(fuzz::ReceivedPayload(data, size));

  Kit::SessionDescription d;
  if (!d.ExtractFromMessage(m)) return;
  for (const auto& [key, value] : d.GetAttributes()) {
    if (key.GetLength() > Kit::SessionDescription::kMaxAttributeText ||
        value.GetLength() > Kit::SessionDescription::kMaxAttributeText || std::strchr(key.CStr(), '=') ||
        std::strchr(value.CStr(), '|'))
      __builtin_trap();
  }
  Kit::Message out;
  if (!d.AddToMessage(out)) return;  // a text the kit string cannot hold
  out.Rewind();
  Kit::SessionDescription again;
  if (!again.ExtractFromMessage(out)) __builtin_trap();
  if (std::strcmp(again.GetSessionName(), d.GetSessionName()) != 0 ||
      std::strcmp(again.GetHostStationURL(), d.GetHostStationURL()) != 0 ||
      std::strcmp(again.GetAccessKey(), d.GetAccessKey()) != 0 || again.GetSessionID() != d.GetSessionID() ||
      again.GetBuild() != d.GetBuild())
    __builtin_trap();
  // The block holds at most 1023 characters, so attributes that overflow
  // it may not come back; those that do are equal.
  for (const auto& [key, value] : again.GetAttributes()) {
    const auto it = d.GetAttributes().find(key);
    if (it == d.GetAttributes().end() || !(it->second == value)) __builtin_trap();
  }
}
