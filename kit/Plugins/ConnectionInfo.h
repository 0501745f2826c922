// A station's connection data: up to five station URLs and four 32-bit
// values (bandwidths and latencies). It travels as five kit strings, then
// the four values.
#pragma once
#include <cstdint>

#include "kit/Core/String.h"
#include "kit/Plugins/Message.h"
#include "kit/Plugins/StationURL.h"

namespace Kit {

class ConnectionInfo : public RootObject {
 public:
  static constexpr int kURLSlots = 5;

  // The URL text of slot i; "" for an unused slot or an index out of range.
  const char* GetStationURL(int slot) const;
  // False for an index out of range.
  bool SetStationURL(int slot, const char* url);
  // Places a URL in the first empty slot. False when it is empty, already
  // present, or all five slots are used.
  bool AddStationURL(const char* url);
  bool AddStationURL(const StationURL& url) { return AddStationURL(url.GetURL()); }

  uint32_t m_uiInputBandwidth = 0;
  uint32_t m_uiInputLatency = 0;
  uint32_t m_uiOutputBandwidth = 0;
  uint32_t m_uiOutputLatency = 0;

  // An unused slot is written as the empty text (its lone length 0).
  bool AddToMessage(Message& message) const;
  // All or nothing: on any failed read the info is unchanged. An unused
  // slot, in either form of the empty text, empties its slot.
  bool ExtractFromMessage(Message& message);

  // Formats the member of that name ("m_strStationURL1".."5" with "%s",
  // the four values with "%u") into out; false for an unknown name.
  bool FormatField(const char* member, String& out) const;

 private:
  String m_strStationURL[kURLSlots];
};

}  // namespace Kit
