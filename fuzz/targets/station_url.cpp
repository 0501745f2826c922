// Station URL texts: the input is a URL text. Its normal form must be
// stable (normalising it again changes nothing), every key reads, and the
// URL survives setting keys, a message round trip and IPv4 conversion.
#include <cstring>
#include <string>

#include "fuzz/FuzzTarget.h"
#include "kit/Plugins/Message.h"
#include "kit/Plugins/StationURL.h"

VX_FUZZ_TARGET(station_url) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Kit::StationURL url(text.c_str());  // the text up to any NUL
  const Kit::StationURL again(url.GetURL());
  if (std::strcmp(again.GetURL(), url.GetURL()) != 0) __builtin_trap();

  url.GetAddress();
  url.GetPort();
  url.GetStreamType();
  url.GetStreamID();
  url.GetType();
  url.GetPrincipalID();
  url.GetConnectionID();
  url.GetServiceID();
  uint32_t address = 0;
  uint16_t port = 0;
  if (url.GetInetAddress(address, port)) {
    Kit::StationURL copy(url);
    copy.SetInetAddress(address, port);
    uint32_t back = 0;
    uint16_t backPort = 0;
    if (!copy.GetInetAddress(back, backPort) || back != address || backPort != port) __builtin_trap();
  }

  Kit::StationURL set(url);
  set.SetStreamID(2);
  if (set.GetStreamID() != 2) __builtin_trap();
  set.SetPort(9103);
  if (set.GetPort() != 9103) __builtin_trap();

  Kit::Message m;
  if (url.AddToMessage(m)) {
    Kit::StationURL read("rudp:/");
    if (!read.ExtractFromMessage(m) || read != url) __builtin_trap();
  }
}
