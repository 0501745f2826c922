// What the secure-connection service reads off the wire, with its own
// readers: the first byte picks the connection request (0, read with the
// fixed owner key of fuzz/support/TicketKeys.h as the service's key) or a
// protocol 11 method (the byte as the method ID: 1 to 3, or any other), the
// rest is the request. A read either refuses or gives values within the
// protocol's caps.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/KitPayload.h"
#include "fuzz/support/TicketKeys.h"
#include "server/SecureConnection.h"

VX_FUZZ_TARGET(secure_request) {
  if (size == 0) return;
  if (data[0] == 0) {
    const auto ownBytes = fuzz::TicketOwnerKey();
    Kit::KerberosEncryption own;
    if (!own.SetKey(Kit::Key(ownBytes.data(), 16))) __builtin_trap();
    Kit::Buffer request(static_cast<uint32_t>(size));
    if (size > 1) request.Write(data + 1, static_cast<uint32_t>(size - 1), 0);
    Kit::Tickets::ConnectionRequest r;
    if (!backend::scp::ReadConnectionRequest(request, own, &r)) return;
    if (r.principal != r.sourcePrincipal || r.principal == 0) __builtin_trap();
    if (r.sessionKey.GetSize() != Kit::Tickets::kSessionKeySize) __builtin_trap();
    return;
  }
  const uint32_t method = data[0] % 5;
  Kit::Message m(fuzz::ReceivedPayload(data + 1, size - 1));
  backend::scp::Request r;
  if (!backend::scp::ReadRequest(method, m, &r)) return;
  if (method < backend::scp::kRegisterURLs || method > backend::scp::kRequestURLs) __builtin_trap();
  if (r.urls.size() > backend::scp::kMaxUrls) __builtin_trap();
  for (const std::string& url : r.urls) {
    if (url.size() > backend::scp::kMaxUrlBytes) __builtin_trap();
    for (unsigned char c : url) {
      if (c < 0x20 || c > 0x7E) __builtin_trap();
    }
  }
}
