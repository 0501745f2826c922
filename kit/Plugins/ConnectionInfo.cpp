#include "kit/Plugins/ConnectionInfo.h"

#include <cstring>

namespace Kit {

namespace {

const char* const kURLNames[ConnectionInfo::kURLSlots] = {"m_strStationURL1", "m_strStationURL2", "m_strStationURL3",
                                                          "m_strStationURL4", "m_strStationURL5"};

}  // namespace

const char* ConnectionInfo::GetStationURL(int slot) const {
  if (slot < 0 || slot >= kURLSlots) return "";
  return m_strStationURL[slot].CStr();
}

bool ConnectionInfo::SetStationURL(int slot, const char* url) {
  if (slot < 0 || slot >= kURLSlots) return false;
  m_strStationURL[slot] = url;
  return true;
}

bool ConnectionInfo::AddStationURL(const char* url) {
  if (url == nullptr || *url == '\0') return false;
  for (const String& s : m_strStationURL) {
    if (s == url) return false;
  }
  for (String& s : m_strStationURL) {
    if (s.GetLength() == 0) {
      s = url;
      return true;
    }
  }
  return false;
}

bool ConnectionInfo::AddToMessage(Message& message) const {
  for (const String& s : m_strStationURL) {
    if (!message.AddText(s)) return false;
  }
  return message.AddUInt32(m_uiInputBandwidth) && message.AddUInt32(m_uiInputLatency) &&
         message.AddUInt32(m_uiOutputBandwidth) && message.AddUInt32(m_uiOutputLatency);
}

bool ConnectionInfo::ExtractFromMessage(Message& message) {
  String urls[kURLSlots];
  for (int i = 0; i < kURLSlots; ++i) {
    // An unused slot may come in either form of the empty text and empties
    // the slot; only a failed read stops, and then nothing is taken.
    if (!message.ExtractText(urls[i])) return false;
  }
  uint32_t values[4];
  for (uint32_t& v : values) {
    if (!message.ExtractUInt32(v)) return false;
  }
  for (int i = 0; i < kURLSlots; ++i) m_strStationURL[i] = urls[i];
  m_uiInputBandwidth = values[0];
  m_uiInputLatency = values[1];
  m_uiOutputBandwidth = values[2];
  m_uiOutputLatency = values[3];
  return true;
}

bool ConnectionInfo::FormatField(const char* member, String& out) const {
  if (member == nullptr) return false;
  for (int i = 0; i < kURLSlots; ++i) {
    if (std::strcmp(member, kURLNames[i]) == 0) {
      out.Format("%s", m_strStationURL[i].CStr());
      return true;
    }
  }
  const struct {
    const char* name;
    uint32_t value;
  } values[] = {{"m_uiInputBandwidth", m_uiInputBandwidth},
                {"m_uiInputLatency", m_uiInputLatency},
                {"m_uiOutputBandwidth", m_uiOutputBandwidth},
                {"m_uiOutputLatency", m_uiOutputLatency}};
  for (const auto& v : values) {
    if (std::strcmp(member, v.name) == 0) {
      out.Format("%u", v.value);
      return true;
    }
  }
  return false;
}

}  // namespace Kit
