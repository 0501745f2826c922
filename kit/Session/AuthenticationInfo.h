// The record a joining station puts into its JOIN_REQUEST and the session
// master checks before it admits it: both sides run the same kit version
// and build, agree on the object-duplication protocol's options, and were
// given the same access key by the game.
//
// The access key is a compatibility mark, not a secret and not a proof of
// who a person is: only its byte sum travels, keys with the same bytes in
// another order pass, and anyone who knows the game's key (it is the same in
// every copy) passes. Nothing may treat a passed check as authentication.
#pragma once
#include <cstdint>

#include "kit/Core/String.h"
#include "kit/ObjDup/DOMessage.h"

namespace Kit {

class Message;

class AuthenticationInfo {
 public:
  static constexpr uint8_t kCompatibilityClass = 2;
  static constexpr uint8_t kProtocolLevel = 2;
  static constexpr uint8_t kProtocolRevision = 12;
  // Option bits: the access-key test is waived; the joiner asks for the
  // run-time extension's parse tree.
  static constexpr uint32_t kOptionWaiveKey = 2;
  static constexpr uint32_t kOptionParseTree = 4;

  // The game's key: the text is kept, not copied, so it must outlive the
  // kit. Null (the start) and "" both sum to 0.
  static void SetAccessKey(const char* key);
  static const char* GetAccessKey();
  // The byte sum of a key, its bytes taken as signed.
  static uint32_t ChecksumOf(const char* key);

  // Compatibility class and protocol 2, revision 12, the kit's version and
  // build, the protocol's join options, checksum 0, versions checked.
  AuthenticationInfo();

  void SetVersion(uint32_t version, uint32_t build);
  void UpdateKeyChecksum();
  // The checksum made afresh, then the 19 bytes.
  bool AddToMessage(Message& message);
  // Reads the 19 bytes (a record cut short keeps what was read). With
  // describe, text gets "Authentication info: ..." (without the flags).
  bool ExtractFromMessage(Message& message, bool describe, String* text);
  // Whether this (locally built) record accepts the received one.
  bool IsCompatible(const AuthenticationInfo& received);
  bool RequestsParseTree() const { return (wire_.optionFlags & kOptionParseTree) != 0; }

  // The fields as a JOIN_REQUEST carries them (UpdateKeyChecksum first
  // when the record is to be sent).
  const JoinAuthentication& GetWire() const { return wire_; }
  void SetWire(const JoinAuthentication& wire) { wire_ = wire; }
  void SetCheckVersions(bool check) { checkVersions_ = check; }
  void SetOptionFlags(uint32_t flags) { wire_.optionFlags = flags; }
  void SetCompatibilityClass(uint8_t value) { wire_.compatibilityClass = value; }

 private:
  JoinAuthentication wire_;
  bool checkVersions_ = true;  // local only, never sent
};

}  // namespace Kit
