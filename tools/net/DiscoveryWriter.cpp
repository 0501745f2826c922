#include "tools/net/DiscoveryWriter.h"

#include "kit/Core/Buffer.h"
#include "kit/Plugins/MD5Checksum.h"
#include "kit/Plugins/RC4Encryption.h"
#include "tools/net/DOMessageWriter.h"

namespace tools {

using W = DOMessageWriter;

DiscoveryWriter::Bytes DiscoveryWriter::DescriptionBytes(const Description& d) {
  Bytes b;
  W::U8(b, d.format);
  W::Text(b, d.accessKey);
  W::Text(b, d.sessionName);
  W::U32(b, d.version);
  W::U32(b, d.build);
  W::U32(b, d.reservedWord);
  W::U32(b, d.sessionID);
  W::Text(b, d.discoveryProtocol);
  W::Text(b, d.reservedText);
  W::Text(b, d.hostStationURL);
  std::string block;
  for (const auto& [key, value] : d.attributes) block += key + "=" + value + "|";
  W::Text(b, block);
  return b;
}

DiscoveryWriter::Bytes DiscoveryWriter::Plain(uint32_t type, const Bytes& body) {
  Bytes b;
  W::U32(b, static_cast<uint32_t>(4 + body.size()));
  W::U32(b, type);
  W::Append(b, body);
  Kit::Buffer in;
  in.Write(b.data(), static_cast<uint32_t>(b.size()));
  Kit::Buffer digest;
  Kit::MD5Checksum md5;
  md5.ComputeDigest(in, digest);
  b.insert(b.end(), digest.GetData(), digest.GetData() + digest.GetSize());
  return b;
}

DiscoveryWriter::Bytes DiscoveryWriter::Encrypt(const Bytes& plain, const Bytes& key) {
  Kit::RC4Encryption rc4;
  rc4.SetKey(key.data(), static_cast<uint32_t>(key.size()));
  Kit::Buffer b;
  b.Write(plain.data(), static_cast<uint32_t>(plain.size()));
  rc4.Encrypt(b);
  return Bytes(b.GetData(), b.GetData() + b.GetSize());
}

DiscoveryWriter::Bytes DiscoveryWriter::DeriveKey(const std::string& text, uint32_t rounds) {
  Kit::MD5Checksum md5;
  Kit::Key key;
  md5.DeriveKey(text.c_str(), rounds, key);
  return Bytes(key.GetData(), key.GetData() + key.GetSize());
}

}  // namespace tools
