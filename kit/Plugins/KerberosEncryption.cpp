#include "kit/Plugins/KerberosEncryption.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "kit/Plugins/CryptoLibrary.h"

namespace Kit {
namespace {

bool Usable(const Key& key) {
  return key.GetSize() >= KerberosEncryption::kMinKeySize && key.GetSize() <= KerberosEncryption::kMaxKeySize;
}

bool Checksum(const Key& key, const uint8_t* data, uint32_t size, uint8_t* out) {
  StartCryptoLibrary();
  unsigned int length = 0;
  static const uint8_t kNone = 0;
  return HMAC(EVP_md5(), key.GetData(), static_cast<int>(key.GetSize()), size ? data : &kNone, size, out, &length) !=
             nullptr &&
         length == KerberosEncryption::kChecksumSize;
}

void PutU32(Buffer& out, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  out.Write(b, 4);
}

// A reader over bytes that never reads past their end.
class Reader {
 public:
  Reader(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
  bool U32(uint32_t* v) {
    if (size_ - at_ < 4) return false;
    const uint8_t* p = data_ + at_;
    *v = p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
    at_ += 4;
    return true;
  }
  bool Bytes(uint32_t count, const uint8_t** p) {
    if (size_ - at_ < count) return false;
    *p = data_ + at_;
    at_ += count;
    return true;
  }
  // A buffer: its length, capped at max before anything is copied.
  bool Buf(uint32_t max, Buffer* out) {
    uint32_t length = 0;
    const uint8_t* p = nullptr;
    if (!U32(&length) || length > max || !Bytes(length, &p)) return false;
    out->Clear();
    return length == 0 || out->Write(p, length, 0);
  }
  bool AtEnd() const { return at_ == size_; }

 private:
  const uint8_t* data_;
  uint32_t size_;
  uint32_t at_ = 0;
};

void PutBuffer(Buffer& out, const Buffer& b) {
  PutU32(out, b.GetSize());
  if (b.GetSize()) out.Write(b.GetData(), b.GetSize());
}

}  // namespace

bool KerberosEncryption::SetKey(const Key& key) {
  if (!Usable(key)) return false;
  key_ = key;
  return key_.GetSize() == key.GetSize();
}

bool KerberosEncryption::Encrypt(const Buffer& plaintext, const Key& key, Buffer& out) {
  if (!Usable(key)) return false;
  Buffer cipher(plaintext);
  RC4Encryption rc4;
  if (!rc4.SetKey(key) || !rc4.Encrypt(cipher)) return false;
  uint8_t mac[kChecksumSize];
  if (!Checksum(key, cipher.GetData(), cipher.GetSize(), mac)) return false;
  if (!cipher.Write(mac, kChecksumSize)) return false;
  out = cipher;
  return true;
}

bool KerberosEncryption::Decrypt(const Buffer& input, const Key& key, Buffer& out) {
  if (!Usable(key) || input.GetSize() < kChecksumSize) return false;
  const uint32_t body = input.GetSize() - kChecksumSize;
  uint8_t mac[kChecksumSize];
  if (!Checksum(key, input.GetData(), body, mac)) return false;
  if (CRYPTO_memcmp(mac, input.GetData() + body, kChecksumSize) != 0) return false;
  Buffer plain(body ? body : 1);
  if (body && !plain.Write(input.GetData(), body, 0)) return false;
  RC4Encryption rc4;
  if (!rc4.SetKey(key) || !rc4.Decrypt(plain)) return false;
  out = plain;
  return true;
}

namespace Tickets {

bool MakeTicketData(const Key& targetKey, uint32_t sourcePrincipal, const Key& sessionKey, Buffer& out) {
  if (sessionKey.GetSize() != kSessionKeySize) return false;
  Buffer plain(4 + kSessionKeySize);
  PutU32(plain, sourcePrincipal);
  plain.Write(sessionKey.GetData(), kSessionKeySize);
  return KerberosEncryption::Encrypt(plain, targetKey, out);
}

bool ReadTicketData(const Buffer& ticket, const KerberosEncryption& own, uint32_t* sourcePrincipal, Key* sessionKey) {
  if (ticket.GetSize() > kMaxTicketBytes) return false;
  Buffer plain(64);
  if (!own.Decrypt(ticket, plain)) return false;
  Reader r(plain.GetData(), plain.GetSize());
  const uint8_t* key = nullptr;
  uint32_t source = 0;
  if (!r.U32(&source) || !r.Bytes(kSessionKeySize, &key)) return false;
  if (!sessionKey->Assign(key, kSessionKeySize)) return false;
  *sourcePrincipal = source;
  return true;
}

bool MakeTicketAnswer(const Key& sourceKey, const Key& sessionKey, uint32_t targetPrincipal, const Buffer& ticket,
                      Buffer& out) {
  if (sessionKey.GetSize() != kSessionKeySize || ticket.GetSize() > kMaxTicketBytes) return false;
  Buffer plain(kSessionKeySize + 8 + ticket.GetSize());
  plain.Write(sessionKey.GetData(), kSessionKeySize);
  PutU32(plain, targetPrincipal);
  PutBuffer(plain, ticket);
  return KerberosEncryption::Encrypt(plain, sourceKey, out);
}

bool ReadTicketAnswer(const Buffer& answer, const KerberosEncryption& own, Key* sessionKey, uint32_t* targetPrincipal,
                      Buffer* ticket) {
  if (answer.GetSize() > kMaxTicketBytes + 64) return false;
  Buffer plain(answer.GetSize() ? answer.GetSize() : 1);
  if (!own.Decrypt(answer, plain)) return false;
  Reader r(plain.GetData(), plain.GetSize());
  const uint8_t* key = nullptr;
  uint32_t target = 0;
  Buffer data(64);
  if (!r.Bytes(kSessionKeySize, &key) || !r.U32(&target) || !r.Buf(kMaxTicketBytes, &data)) return false;
  if (!sessionKey->Assign(key, kSessionKeySize)) return false;
  *targetPrincipal = target;
  *ticket = data;
  return true;
}

bool MakeConnectionRequest(const Buffer& ticket, const Key& sessionKey, uint32_t principal, uint32_t connection,
                           uint32_t check, Buffer& out) {
  if (ticket.GetSize() > kMaxTicketBytes) return false;
  Buffer inner(12);
  PutU32(inner, principal);
  PutU32(inner, connection);
  PutU32(inner, check);
  Buffer sealed(12 + KerberosEncryption::kChecksumSize);
  if (!KerberosEncryption::Encrypt(inner, sessionKey, sealed)) return false;
  out.Clear();
  PutBuffer(out, ticket);
  PutBuffer(out, sealed);
  return true;
}

bool ReadConnectionRequest(const Buffer& request, const KerberosEncryption& own, ConnectionRequest* out) {
  Reader r(request.GetData(), request.GetSize());
  Buffer ticket(64), sealed(64);
  if (!r.Buf(kMaxTicketBytes, &ticket)) return false;
  ConnectionRequest got;
  if (!ReadTicketData(ticket, own, &got.sourcePrincipal, &got.sessionKey)) return false;
  // A second buffer that is missing or does not decrypt refuses the
  // connection as a bad ticket does: nothing of it can be trusted.
  if (!r.Buf(kMaxTicketBytes, &sealed)) return false;
  Buffer inner(16);
  if (!KerberosEncryption::Decrypt(sealed, got.sessionKey, inner)) return false;
  Reader in(inner.GetData(), inner.GetSize());
  if (!in.U32(&got.principal) || !in.U32(&got.connection) || !in.U32(&got.check)) return false;
  out->sourcePrincipal = got.sourcePrincipal;
  out->principal = got.principal;
  out->connection = got.connection;
  out->check = got.check;
  out->sessionKey = got.sessionKey;
  return true;
}

bool MakeConnectionReply(uint32_t value, Buffer& out) {
  Buffer one(4);
  PutU32(one, value);
  out.Clear();
  PutBuffer(out, one);
  return true;
}

bool ReadConnectionReply(const Buffer& reply, uint32_t* value) {
  Reader r(reply.GetData(), reply.GetSize());
  Buffer one(4);
  if (!r.Buf(4, &one) || one.GetSize() != 4) return false;
  Reader v(one.GetData(), one.GetSize());
  return v.U32(value);
}

}  // namespace Tickets
}  // namespace Kit
