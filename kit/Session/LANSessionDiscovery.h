// Session discovery on the LAN: a searching station broadcasts a query to
// the discovery port; every hosting station answers the sender with its
// session description. Queries and replies are datagrams of their own
// stream (type 6, port 1) whose message carries an MD5 digest and is then
// RC4-encrypted under the LAN key, which every station derives from the same
// text: a datagram under another key fails its digest and is ignored.
//
// The LAN key only keeps other programs' datagrams apart; it is no secret
// (every copy of the game derives it) and proves nothing about the sender.
//
// A received reply is checked before it is listed: its description must
// read whole in format 1, and its host station URL must name an IPv4
// address and port (it is listed in its normal form).
#pragma once
#include <cstdint>

#include "kit/Plugins/MD5Checksum.h"
#include "kit/Plugins/RC4Encryption.h"
#include "kit/Plugins/RefusalTrace.h"
#include "kit/Plugins/Stream.h"
#include "kit/Session/SessionDiscoveryTable.h"

namespace Kit {

class Message;
class Network;

class LANSessionDiscovery : public SessionDiscoveryProtocol {
 public:
  static constexpr uint16_t kDefaultPort = 9100;
  static constexpr uint8_t kStreamType = 6;
  static constexpr uint8_t kStreamPort = 1;
  static constexpr uint32_t kQuery = 1;
  static constexpr uint32_t kReply = 2;
  // What a received datagram is copied into.
  static constexpr uint32_t kDatagramCapacity = 1024;
  // The text the LAN key is derived from, and how many digests in a row.
  static constexpr const char* kDefaultKeyText = "LANSessionDiscovery";
  static constexpr uint32_t kKeyRounds = 16;

  // Process-wide settings, read when a protocol is made: the discovery
  // port (queries always go to it), whether the protocol listens at all
  // (the game clears it for online play), and the key's text.
  static void SetPort(uint16_t port) { s_port = port; }
  static uint16_t GetPortSetting() { return s_port; }
  static void SetListen(bool on) { s_listen = on ? 1 : 0; }
  static bool GetListen() { return s_listen != 0; }
  static void SetKeyText(const char* text) { s_keyText = text != nullptr ? text : kDefaultKeyText; }
  static const char* GetKeyText() { return s_keyText; }

  // Takes the network object and, while listening is on, opens the
  // discovery port (or, when it is taken, a port the transport picks) and
  // the stream.
  LANSessionDiscovery();
  ~LANSessionDiscovery() override;

  const char* GetName() const override { return "LAN"; }
  // Broadcasts one query to the discovery port.
  void StartSearch() override;
  void StopSearch() override {}
  void UpdateAnnouncement(SessionDescription&) override {}
  void StartAnnouncement(SessionDescription&) override {}
  void StopAnnouncement(SessionDescription&) override {}
  void Detach() override {}
  // True when the datagram was taken (answered, listed or ignored); false
  // when its message is not whole.
  bool ProcessDatagram(uint32_t unused, const Buffer& payload, const StationURL& source) override;

  // The port the protocol listens on (0: no stream).
  uint16_t GetPort() const { return stream_ != nullptr ? port_ : 0; }
  bool HasStream() const { return stream_ != nullptr; }
  // False without a stream or when the datagram cannot go.
  bool Send(const Message& message, uint32_t address, uint16_t port);
  // Appends the digest, then encrypts the whole.
  bool Encode(Message& message);
  // Decrypts, then checks and strips the digest.
  bool Decode(Message& message);

  // What became of received datagrams.
  struct Counters {
    uint32_t undecodable = 0;  // failed decryption or the digest
    uint32_t incomplete = 0;   // length field disagrees
    uint32_t answered = 0;     // queries answered
    uint32_t replies = 0;      // replies listed or filtered by the table
    uint32_t refused = 0;      // replies with a bad description or URL
  };
  const Counters& GetCounters() const { return counters_; }

  class DiscoveryStream : public Stream {
   public:
    explicit DiscoveryStream(LANSessionDiscovery* owner) : owner_(owner) {}
    bool ProcessPacket(PacketIn* packet) override;

   private:
    LANSessionDiscovery* owner_;
  };

 private:
  void OpenStream();
  void CloseStream();
  void AnswerQuery(const StationURL& source);
  void TakeReply(Message& message);
  void Refuse(const StationURL& source, const char* why);

  RC4Encryption cipher_;
  MD5Checksum checksum_;
  uint16_t port_;
  DiscoveryStream* stream_ = nullptr;
  Network* network_;
  Counters counters_;
  RefusalTrace trace_;

  static uint16_t s_port;
  static uint8_t s_listen;
  static const char* s_keyText;
};

}  // namespace Kit
