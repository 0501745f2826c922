// The login's encryption envelope and the ticket records it carries, in one
// place for the station and the back end.
//
// Envelope: RC4 over the plaintext, its keystream started afresh from the
// key for every message, then the HMAC-MD5 (16 bytes) of the ciphertext
// under the same key appended. Not secure: RC4 and MD5 are broken and stay
// only because the peers' wire speaks them; no new use should take them up.
//
// The cipher would take keys of 5 to 64 bytes and the checksum 8 to 64; as
// they always share one key, a key is taken only when both take it (8 to
// 64 bytes), so that the two are never keyed differently.
#pragma once
#include <cstdint>

#include "kit/Core/Buffer.h"
#include "kit/Plugins/Key.h"
#include "kit/Plugins/RC4Encryption.h"

namespace Kit {

class KerberosEncryption : public RootObject {
 public:
  static constexpr uint32_t kMinKeySize = 8;
  static constexpr uint32_t kMaxKeySize = 64;
  static constexpr uint32_t kChecksumSize = 16;

  // False, keeping the old key, for a key outside 8 to 64 bytes.
  bool SetKey(const Key& key);
  bool HasKey() const { return key_.GetSize() != 0; }

  bool Encrypt(const Buffer& plaintext, Buffer& out) const { return Encrypt(plaintext, key_, out); }
  bool Decrypt(const Buffer& input, Buffer& out) const { return Decrypt(input, key_, out); }

  // Stateless forms. Decrypt fails (out untouched) when the input is
  // shorter than the checksum or its checksum does not match.
  static bool Encrypt(const Buffer& plaintext, const Key& key, Buffer& out);
  static bool Decrypt(const Buffer& input, const Key& key, Buffer& out);

 private:
  Key key_;
};

// The ticket records. Values are little-endian; a buffer is a uint32 length
// and its bytes. Readers check every length against what is there.
namespace Tickets {

inline constexpr uint32_t kSessionKeySize = 16;
// Ticket data and answers larger than this are refused before any copy.
inline constexpr uint32_t kMaxTicketBytes = 1024;
// The connection check's answer: the check value plus this (the agreement
// of both sides).
inline constexpr uint32_t kCheckAnswerIncrement = 1;
inline constexpr uint32_t CheckAnswer(uint32_t check) { return check + kCheckAnswerIncrement; }

// Ticket data: the envelope, under the target principal's key, of the source
// principal ID and the session key.
bool MakeTicketData(const Key& targetKey, uint32_t sourcePrincipal, const Key& sessionKey, Buffer& out);
// The target's validation with its own key: false when it does not decrypt
// or is too short.
bool ReadTicketData(const Buffer& ticket, const KerberosEncryption& own, uint32_t* sourcePrincipal, Key* sessionKey);

// A ticket answer: the envelope, under the source principal's key, of the
// session key, the target principal ID and the ticket data (as a buffer).
bool MakeTicketAnswer(const Key& sourceKey, const Key& sessionKey, uint32_t targetPrincipal, const Buffer& ticket,
                      Buffer& out);
bool ReadTicketAnswer(const Buffer& answer, const KerberosEncryption& own, Key* sessionKey, uint32_t* targetPrincipal,
                      Buffer* ticket);

// The connection request: the ticket data as a buffer, then a buffer with
// the envelope, under the session key, of the connecting principal's ID, its
// connection ID and a check value.
bool MakeConnectionRequest(const Buffer& ticket, const Key& sessionKey, uint32_t principal, uint32_t connection,
                           uint32_t check, Buffer& out);
struct ConnectionRequest {
  uint32_t sourcePrincipal = 0;  // from the ticket
  uint32_t principal = 0;        // as the connecting station says
  uint32_t connection = 0;
  uint32_t check = 0;
  Key sessionKey;
};
// The accepting station's check: false when either buffer does not read
// whole, the ticket does not validate with own, or the second buffer does
// not decrypt under the ticket's session key (then no connection).
bool ReadConnectionRequest(const Buffer& request, const KerberosEncryption& own, ConnectionRequest* out);
// The reply: a buffer of one uint32, the check answer; a refusal is the
// single value 0.
bool MakeConnectionReply(uint32_t value, Buffer& out);
bool ReadConnectionReply(const Buffer& reply, uint32_t* value);

}  // namespace Tickets
}  // namespace Kit
