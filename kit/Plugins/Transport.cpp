#include "kit/Plugins/Transport.h"

#include <cstring>

namespace Kit {

bool Transport::IsURLOfScheme(const StationURL& url) const {
  const char* text = url.GetURL();
  const size_t length = std::strlen(GetScheme());
  return std::strncmp(text, GetScheme(), length) == 0 && std::strncmp(text + length, ":/", 2) == 0;
}

Result Transport::SetEventHandler(TransportEventHandler* handler) {
  if (m_handler != nullptr) return Result(EndPoint::kHandlerAlreadySet);
  m_handler = handler;
  return Result(Result::kSuccess);
}

}  // namespace Kit
