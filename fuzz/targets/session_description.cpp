// A session description as a LAN reply carries it: read, every attribute
// within its limits, and what was read written and read again the same.
#include <cstring>

#include "fuzz/FuzzTarget.h"
#include "kit/Core/Buffer.h"
#include "kit/Plugins/Message.h"
#include "kit/Session/SessionDescription.h"

VX_FUZZ_TARGET(session_description) {
  auto* bytes = new Kit::Buffer(64);
  const uint8_t header[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                             static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
  bytes->Write(header, 4);
  if (size != 0) bytes->Write(data, static_cast<uint32_t>(size));
  Kit::Message m(bytes);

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
