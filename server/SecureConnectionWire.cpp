// The secure-connection service's readers, apart from the service so that
// the fuzz target reads with them exactly as the back end does.
#include "kit/Core/String.h"
#include "server/SecureConnection.h"

namespace backend::scp {

bool ReadRequest(uint32_t method, Kit::Message& request, Request* out) {
  *out = Request{};
  out->method = method;
  switch (method) {
    case kRegisterURLs: {
      std::vector<Kit::String> urls;
      if (!ExtractUrlList(request, &urls)) return false;
      for (const Kit::String& url : urls) {
        // Station URLs are printable ASCII; anything else is not one (and
        // would not store as text in every database).
        std::string text = url.CStr();
        for (unsigned char c : text) {
          if (c < 0x20 || c > 0x7E) return false;
        }
        out->urls.push_back(std::move(text));
      }
      return true;
    }
    case kRequestConnectionData:
    case kRequestURLs: return request.ExtractUInt32(out->connectionId) && request.ExtractUInt32(out->principalId);
    default: return false;
  }
}

bool ReadConnectionRequest(const Kit::Buffer& data, const Kit::KerberosEncryption& own,
                           Kit::Tickets::ConnectionRequest* out) {
  if (data.GetSize() == 0) return false;
  Kit::Tickets::ConnectionRequest r;
  if (!Kit::Tickets::ReadConnectionRequest(data, own, &r)) return false;
  // The station speaks for the ticket's principal only.
  if (r.principal != r.sourcePrincipal || r.sourcePrincipal == 0) return false;
  *out = r;
  return true;
}

}  // namespace backend::scp
