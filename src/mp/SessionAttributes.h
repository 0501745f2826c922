// The match as a hosted session advertises it to other stations before
// they join: the game's key/value attributes of the session description.
//
//   "pt" 0x81 online, 0x01 LAN    "gt" game type     "sl" score limit
//   "tl" time limit (minutes)     "gm" mod flags     "lo" loadout mask
//   "mp" player limit             "mi" current map   "np" participants
//
// Every value but "mi" is one character whose code is the value's low
// byte (0 is the empty text; 124, '|', cannot be stored); "mi" is the map
// id in lower-case hex. An absent attribute reads as 0.
#pragma once
#include <cstdint>

#include "foundation/String.h"

namespace Kit {
class SessionDescription;
}
struct MatchSettings;

// "pt", "gt", "sl", "tl", "gm", "lo", "mp" in this order.
void WriteMatchAttributes(Kit::SessionDescription& description, const MatchSettings& settings, bool online);
int8_t ReadGameTypeAttribute(const Kit::SessionDescription& description);
uint8_t ReadModFlagsAttribute(const Kit::SessionDescription& description);
uint8_t ReadMaxPlayersAttribute(const Kit::SessionDescription& description);
uint8_t ReadPlayerCountAttribute(const Kit::SessionDescription& description);
// Each character shifts the result 4 bits and adds its hex digit (nothing
// for a character that is none).
uint32_t ReadMapIdAttribute(const Kit::SessionDescription& description);
void WriteMapIdAttribute(Kit::SessionDescription& description, uint32_t mapId);
void WritePlayerCountAttribute(Kit::SessionDescription& description, uint8_t count);
vrk::String GetSessionName(const Kit::SessionDescription& description);
