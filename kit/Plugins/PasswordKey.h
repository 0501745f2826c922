// The principal's password key, as the station and the back end both derive
// it: MD5 iterated over the password, round 1 over its bytes (without the
// terminator), every further round over the digest before; the last 16-byte
// digest is the key. A login runs kBaseRounds plus the principal ID's low
// bits (kRoundMask) rounds, so that two principals with one password hold
// different keys; an account's initial password hash runs kBaseRounds.
//
// Not secure: iterated MD5 is fast to attack and stays only because the
// peers' login agrees on it. The constants are that agreement: changing
// either locks every stored account out.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kit/Plugins/Key.h"

namespace Kit::PasswordKey {

inline constexpr uint32_t kBaseRounds = 4096;
inline constexpr uint32_t kRoundMask = 0x3FF;
inline constexpr uint32_t kKeySize = 16;

inline constexpr uint32_t LoginRounds(uint32_t principalId) { return kBaseRounds + (principalId & kRoundMask); }

// The key of `rounds` rounds over the password's size bytes into key; false
// when a digest fails or rounds is 0. The caller wipes its password.
bool Derive(const uint8_t* password, size_t size, uint32_t rounds, Key& key);

// Overwrites size bytes so that the compiler cannot drop the stores.
void Wipe(void* bytes, size_t size);

}  // namespace Kit::PasswordKey
