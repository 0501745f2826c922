// The ticket-granting protocol's numbers, as the station and the back end
// both speak them: the protocol, its methods and the results its answers
// carry.
#pragma once
#include <cstdint>

namespace Kit {
namespace TicketGranting {

inline constexpr uint32_t kProtocolId = 10;
inline constexpr uint32_t kLogin = 1, kLoginEx = 2, kRequestTicket = 3;
inline constexpr uint32_t kSuccess = 0x00010001u;
inline constexpr uint32_t kUnknownPrincipal = 0x80030064u;
inline constexpr uint32_t kAccessDenied = 0x80030006u;
inline constexpr uint32_t kInvalidArgument = 0x8001000Au;
inline constexpr uint32_t kInternalError = 0x80010001u;
// A call whose request does not read whole gets this as its return value.
inline constexpr uint32_t kMalformedRequest = 0x80010002u;

}  // namespace TicketGranting
}  // namespace Kit
