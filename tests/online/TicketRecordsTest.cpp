// The login's envelope and ticket records, as both the station and the back
// end make and read them: round trips, and every kind of bad input refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/Plugins/KerberosEncryption.h"
#include "kit/Plugins/PasswordKey.h"

namespace {

using Kit::Buffer;
using Kit::Key;

Buffer Bytes(const std::string& s) {
  Buffer b(static_cast<uint32_t>(s.size() + 1));
  if (!s.empty()) b.Write(s.data(), static_cast<uint32_t>(s.size()), 0);
  return b;
}
std::string Text(const Buffer& b) { return std::string(reinterpret_cast<const char*>(b.GetData()), b.GetSize()); }
using KeyBytes = std::vector<uint8_t>;
KeyBytes Fill(uint8_t fill, uint32_t size = 16) {
  KeyBytes bytes(size);
  for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(fill + i);
  return bytes;
}
KeyBytes Derived(const std::string& password, uint32_t principal) {
  Key k;
  EXPECT_TRUE(Kit::PasswordKey::Derive(reinterpret_cast<const uint8_t*>(password.data()), password.size(),
                                       Kit::PasswordKey::LoginRounds(principal), k));
  return KeyBytes(k.GetData(), k.GetData() + k.GetSize());
}
KeyBytes Of(const Key& k) { return KeyBytes(k.GetData(), k.GetData() + k.GetSize()); }
// Keys are counted objects, never copied: each is made where it is used.
struct K : Key {
  explicit K(const KeyBytes& b) : Key(b.data(), static_cast<uint32_t>(b.size())) {}
};


TEST(Envelope, RoundTripsAndRefusesTamperingShortInputAndTheWrongKey) {
  const K key(Fill(7));
  for (const std::string& text : {std::string(), std::string("x"), std::string(300, 'q')}) {
    Buffer sealed, plain;
    ASSERT_TRUE(Kit::KerberosEncryption::Encrypt(Bytes(text), key, sealed));
    ASSERT_EQ(sealed.GetSize(), text.size() + Kit::KerberosEncryption::kChecksumSize);
    if (!text.empty()) {
      EXPECT_NE(Text(sealed).substr(0, text.size()), text) << "the text is enciphered";
    }
    ASSERT_TRUE(Kit::KerberosEncryption::Decrypt(sealed, key, plain));
    EXPECT_EQ(Text(plain), text);
    // Any one byte changed, anywhere, and it no longer opens.
    for (uint32_t i = 0; i < sealed.GetSize(); i += 7) {
      Buffer bad(sealed), out = Bytes("kept");
      bad.GetData()[i] ^= 0x01;
      EXPECT_FALSE(Kit::KerberosEncryption::Decrypt(bad, key, out)) << i;
      EXPECT_EQ(Text(out), "kept") << "a refused input leaves the output alone";
    }
    Buffer out;
    EXPECT_FALSE(Kit::KerberosEncryption::Decrypt(sealed, K(Fill(8)), out));
  }
  for (uint32_t size : {0u, 1u, 15u}) {
    Buffer shortInput = Bytes(std::string(size, 'a')), out;
    EXPECT_FALSE(Kit::KerberosEncryption::Decrypt(shortInput, key, out)) << size;
  }
}

TEST(Envelope, AKeyIsTakenOnlyWhenCipherAndChecksumBothTakeIt) {
  struct Case {
    uint32_t size;
    bool taken;
  };
  const Case cases[] = {{0, false}, {4, false}, {5, false}, {7, false}, {8, true}, {16, true}, {64, true}, {65, false}};
  for (const Case& c : cases) {
    Kit::KerberosEncryption e;
    ASSERT_TRUE(e.SetKey(K(Fill(1))));
    EXPECT_EQ(e.SetKey(K(Fill(9, c.size))), c.taken) << c.size;
    // A refused key leaves the old one in place.
    Buffer sealed, plain;
    ASSERT_TRUE(e.Encrypt(Bytes("hello"), sealed));
    EXPECT_TRUE(Kit::KerberosEncryption::Decrypt(sealed, K(c.taken ? Fill(9, c.size) : Fill(1)), plain)) << c.size;
  }
}

TEST(PasswordKeys, OnePasswordGivesEachPrincipalItsOwnKey) {
  // IDs whose low bits differ run different round counts; IDs that agree in
  // them run the same and so share the key.
  EXPECT_NE(Derived("secret", 1), Derived("secret", 2));
  EXPECT_EQ(Derived("secret", 1), Derived("secret", 1 + Kit::PasswordKey::kRoundMask + 1));
  EXPECT_NE(Derived("secret", 1), Derived("secreT", 1));
  EXPECT_EQ(Derived("secret", 5).size(), Kit::PasswordKey::kKeySize);
  Key none;
  EXPECT_FALSE(Kit::PasswordKey::Derive(reinterpret_cast<const uint8_t*>("x"), 1, 0, none)) << "0 rounds";
}

// The back end issues a ticket from alice (7) to bob (9); alice reads her
// answer, connects to bob with it, and bob checks the request.
TEST(Tickets, BothSidesGetOneSessionKeyAndForgeriesAreRefused) {
  const K alice(Derived("alice-pw", 7)), bob(Derived("bob-pw", 9)), session(Fill(0x40));
  Buffer ticket, answer;
  ASSERT_TRUE(Kit::Tickets::MakeTicketData(bob, 7, session, ticket));
  ASSERT_TRUE(Kit::Tickets::MakeTicketAnswer(alice, session, 9, ticket, answer));

  Kit::KerberosEncryption asAlice, asBob, asCarol;
  ASSERT_TRUE(asAlice.SetKey(alice));
  ASSERT_TRUE(asBob.SetKey(bob));
  ASSERT_TRUE(asCarol.SetKey(K(Derived("carol-pw", 11))));
  Key gotSession;
  uint32_t target = 0;
  Buffer gotTicket;
  ASSERT_TRUE(Kit::Tickets::ReadTicketAnswer(answer, asAlice, &gotSession, &target, &gotTicket));
  EXPECT_EQ(Of(gotSession), Of(session));
  EXPECT_EQ(target, 9u);
  EXPECT_EQ(Text(gotTicket), Text(ticket));
  EXPECT_FALSE(Kit::Tickets::ReadTicketAnswer(answer, asBob, &gotSession, &target, &gotTicket))
      << "an answer opens only with its requester's key";

  Buffer request;
  ASSERT_TRUE(Kit::Tickets::MakeConnectionRequest(gotTicket, gotSession, 7, 0x1234, 0xCAFE, request));
  Kit::Tickets::ConnectionRequest seen;
  ASSERT_TRUE(Kit::Tickets::ReadConnectionRequest(request, asBob, &seen));
  EXPECT_EQ(seen.sourcePrincipal, 7u);
  EXPECT_EQ(seen.principal, 7u);
  EXPECT_EQ(seen.connection, 0x1234u);
  EXPECT_EQ(seen.check, 0xCAFEu);
  EXPECT_EQ(Of(seen.sessionKey), Of(session));
  EXPECT_FALSE(Kit::Tickets::ReadConnectionRequest(request, asCarol, &seen)) << "a ticket for another principal";

  // A forged ticket, a second buffer under another session key, and every
  // truncation: each refused.
  Buffer forged(request);
  forged.GetData()[10] ^= 0x80;
  EXPECT_FALSE(Kit::Tickets::ReadConnectionRequest(forged, asBob, &seen));
  Buffer otherKey;
  ASSERT_TRUE(Kit::Tickets::MakeConnectionRequest(gotTicket, K(Fill(0x41)), 7, 1, 2, otherKey));
  EXPECT_FALSE(Kit::Tickets::ReadConnectionRequest(otherKey, asBob, &seen));
  for (uint32_t n = 0; n < request.GetSize(); ++n) {
    Buffer cut(request);
    cut.SetSize(n);
    EXPECT_FALSE(Kit::Tickets::ReadConnectionRequest(cut, asBob, &seen)) << n;
  }
  // A length far beyond the bytes (or beyond the cap) is refused before use.
  Buffer huge;
  const uint8_t claim[] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3};
  huge.Write(claim, sizeof claim);
  EXPECT_FALSE(Kit::Tickets::ReadConnectionRequest(huge, asBob, &seen));

  uint32_t value = 0;
  Buffer reply;
  ASSERT_TRUE(Kit::Tickets::MakeConnectionReply(Kit::Tickets::CheckAnswer(seen.check), reply));
  ASSERT_TRUE(Kit::Tickets::ReadConnectionReply(reply, &value));
  EXPECT_EQ(value, 0xCAFEu + Kit::Tickets::kCheckAnswerIncrement);
  ASSERT_TRUE(Kit::Tickets::MakeConnectionReply(0, reply));
  ASSERT_TRUE(Kit::Tickets::ReadConnectionReply(reply, &value));
  EXPECT_EQ(value, 0u) << "the refusal";
  reply.SetSize(reply.GetSize() - 1);
  EXPECT_FALSE(Kit::Tickets::ReadConnectionReply(reply, &value));
}

}  // namespace
