// Builds session descriptions and LAN discovery datagrams byte by byte for
// test fixtures and fuzz seeds: the description in its message form
// (format 1, then its fields, the attribute block last), and the discovery
// message (a 32-bit length of what follows up to the digest, the type, a
// reply's description, the MD5 digest) RC4-encrypted under a given key.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tools {

class DiscoveryWriter {
 public:
  using Bytes = std::vector<uint8_t>;

  struct Description {
    uint8_t format = 1;
    std::string accessKey;
    std::string sessionName;
    uint32_t version = 0x00040001u;
    uint32_t build = 0x04C70001u;
    uint32_t reservedWord = 0;
    uint32_t sessionID = 0;
    std::string discoveryProtocol;
    std::string reservedText;
    std::string hostStationURL;
    // Written as given, "key=value|" each, in this order.
    std::vector<std::pair<std::string, std::string>> attributes;
  };
  static Bytes DescriptionBytes(const Description& d);

  // The discovery message before encryption: length, type, body, digest.
  static Bytes Plain(uint32_t type, const Bytes& body);
  static Bytes Query() { return Plain(1, {}); }
  static Bytes Reply(const Description& d) { return Plain(2, DescriptionBytes(d)); }
  // The same encrypted under key (RC4 from the start of the key stream).
  static Bytes Encrypt(const Bytes& plain, const Bytes& key);
  // The key the kit derives from a text: MD5 of the text, then MD5 of each
  // digest, rounds digests in all.
  static Bytes DeriveKey(const std::string& text, uint32_t rounds);
};

}  // namespace tools
