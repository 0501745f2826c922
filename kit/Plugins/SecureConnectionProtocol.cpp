#include "kit/Plugins/SecureConnectionProtocol.h"

#include "kit/Plugins/Message.h"

namespace Kit {
namespace SecureConnection {
namespace {

// A count of elements of at least minSize bytes each that fit the rest.
bool ExtractCount(Message& m, uint32_t cap, uint32_t minSize, uint32_t* count) {
  if (!m.ExtractUInt32(*count)) return false;
  return *count <= cap && uint64_t{*count} * minSize <= m.GetBytesLeft();
}

}  // namespace

// A URL always travels with its NUL, an empty one as length 1.
bool AddUrl(Message& m, const String& url) { return m.AddString(url.CStr()); }

bool ExtractUrl(Message& m, String* url) {
  String text;
  if (!m.ExtractText(text) || text.GetLength() > kMaxUrlBytes) return false;
  *url = text;
  return true;
}

bool AddUrlList(Message& m, const std::vector<String>& urls) {
  if (!m.AddUInt32(static_cast<uint32_t>(urls.size()))) return false;
  for (const String& url : urls) {
    if (!AddUrl(m, url)) return false;
  }
  return true;
}

bool ExtractUrlList(Message& m, std::vector<String>* urls) {
  uint32_t count = 0;
  if (!ExtractCount(m, kMaxUrls, 2, &count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    String url;
    if (!ExtractUrl(m, &url)) return false;
    urls->push_back(url);
  }
  return true;
}

bool AddConnectionDataList(Message& m, const std::vector<ConnectionData>& list) {
  if (!m.AddUInt32(static_cast<uint32_t>(list.size()))) return false;
  for (const ConnectionData& d : list) {
    if (!d.AddToMessage(m)) return false;
  }
  return true;
}

bool ExtractConnectionDataList(Message& m, std::vector<ConnectionData>* list) {
  uint32_t count = 0;
  if (!ExtractCount(m, kMaxUrls, 6, &count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    ConnectionData d;
    if (!d.ExtractFromMessage(m)) return false;
    list->push_back(d);
  }
  return true;
}

}  // namespace SecureConnection

bool SvcConnectionData::AddToMessage(Message& m) const {
  if (!SecureConnection::AddUrl(m, regularUrl) || !m.AddUInt32(static_cast<uint32_t>(specialProtocols.size()))) return false;
  for (uint8_t id : specialProtocols) {
    if (!m.AddUInt8(id)) return false;
  }
  return SecureConnection::AddUrl(m, specialUrl);
}

bool SvcConnectionData::ExtractFromMessage(Message& m) {
  SvcConnectionData read;
  read.regularUrl = String();
  read.specialUrl = String();
  uint32_t count = 0;
  if (!SecureConnection::ExtractUrl(m, &read.regularUrl) || !m.ExtractUInt32(count) ||
      count > SecureConnection::kMaxSpecialProtocols || count > m.GetBytesLeft()) {
    return false;
  }
  read.specialProtocols.resize(count);
  if (count > 0 && !m.ExtractUInt8Array(read.specialProtocols.data(), count)) return false;
  if (!SecureConnection::ExtractUrl(m, &read.specialUrl)) return false;
  *this = read;
  return true;
}

bool ConnectionData::AddToMessage(Message& m) const {
  return SecureConnection::AddUrl(m, url) && m.AddUInt32(connectionId);
}

bool ConnectionData::ExtractFromMessage(Message& m) {
  ConnectionData read;
  if (!SecureConnection::ExtractUrl(m, &read.url) || !m.ExtractUInt32(read.connectionId)) return false;
  *this = read;
  return true;
}

}  // namespace Kit
