// The session roles of the kit station: LAN discovery between stations.
//
//   kit_station lan_host PORT SECONDS NAME KEY BUILD [STOP_FILE]
//       hosts: the local session description gets NAME, the host URL of
//       PORT, build number BUILD and the attributes gt=ctf and mp=8; it
//       answers queries for SECONDS (or until STOP_FILE exists), then
//       reports what it answered
//   kit_station lan_search PORT TIMEOUT FILTER KEY [LANKEY]
//       searches for TIMEOUT ms,
//       with the access-key filter when FILTER is 1, and lists what it found
//
// KEY is the game's access key ("-" for none); LANKEY the text the LAN key
// is derived from (the kit's own when absent).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/core/Clock.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/NetKitGlue.h"
#include "kit/Product/KitGlue.h"
#include "kit/Core/ProductInfo.h"
#include "kit/Core/Thread.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/RootTransport.h"
#include "kit/Session/AuthenticationInfo.h"
#include "kit/Session/LANSessionDiscovery.h"
#include "kit/Session/Session.h"

namespace {

std::string s_key;
std::string s_lanKey;

void Frame() {
  NetKitGlue::Service(0);
  Kit::Thread::Sleep(10);
}

int Host(uint16_t port, int seconds, const char* name, int build, const std::string& stopFile) {
  Kit::RootTransport& root = Kit::Network::GetInstance()->GetRootTransport();
  Kit::StationURL url;
  if (!root.StartListen(port) || !root.GetLocalURL(0, url)) return 1;
  Kit::SessionDiscoveryTable* table = Kit::SessionDiscoveryTable::GetInstance();
  auto* lan = static_cast<Kit::LANSessionDiscovery*>(table->FindProtocol("LAN"));
  Kit::SessionDescription& local = table->GetLocalDescription();
  local.SetSessionName(name);
  local.SetSessionID(0x5E55u);
  local.SetHostStationURL(url.GetURL());
  local.SetVersion(Kit::ProductInfo::GetVersion(), (static_cast<uint32_t>(build) << 16) | 1);
  local.SetAttribute("mp", "8");
  local.SetAttribute("gt", "ctf");
  table->SelectProtocol(lan);
  table->SetHosting(true);
  table->StartAnnouncing();
  std::printf("listening\n");
  std::fflush(stdout);
  const uint64_t start = console::ClockCycles();
  while (console::ClockCycles() - start < static_cast<uint64_t>(seconds) * console::kEeClockHz &&
         (stopFile.empty() || ::access(stopFile.c_str(), F_OK) != 0))
    Frame();
  const Kit::LANSessionDiscovery::Counters& c = lan->GetCounters();
  std::printf("lan_host: port %u answered %u undecodable %u\n", lan->GetPort(), c.answered, c.undecodable);
  return 0;
}

int Search(uint32_t timeoutMs, bool filter) {
  Kit::SessionDiscoveryTable* table = Kit::SessionDiscoveryTable::GetInstance();
  auto* lan = static_cast<Kit::LANSessionDiscovery*>(table->FindProtocol("LAN"));
  Kit::SessionDiscoveryTable::DescriptionList found;
  Kit::CallContext search;
  const uint64_t start = console::ClockCycles();
  if (!Kit::Session::FindSessions(&search, &found, filter, timeoutMs)) return 1;
  while (search.GetState() == Kit::CallContext::kCallInProgress) Frame();
  const auto ms = static_cast<unsigned>((console::ClockCycles() - start) / (console::kEeClockHz / 1000));
  std::printf("lan_search: found %zu state %d after %u ms port %u\n", found.size(), search.GetState(), ms,
              lan->GetPort());
  for (const Kit::SessionDescription& d : found) {
    char block[Kit::SessionDescription::kAttributeBlockSize];
    d.FormatAttributes(block, sizeof block);
    std::printf("lan_search: session %s key %s build %u id %X protocol %s url %s attributes %s\n",
                d.GetSessionName(), d.GetAccessKey(), d.GetBuild() >> 16, d.GetSessionID(),
                d.GetDiscoveryProtocol(), d.GetHostStationURL(), block);
  }
  return 0;
}

}  // namespace

// Before the kit starts: the game's access key and the LAN key's text.
void PrepareLANKit(int argc, char** argv) {
  const std::string role = argv[1];
  // Both roles give the key fifth.
  s_key = argc > 5 && std::strcmp(argv[5], "-") != 0 ? argv[5] : "";
  Kit::AuthenticationInfo::SetAccessKey(s_key.empty() ? nullptr : s_key.c_str());
  if (role == "lan_search" && argc > 6) {
    s_lanKey = argv[6];
    Kit::LANSessionDiscovery::SetKeyText(s_lanKey.c_str());
  }
}

int LANRole(const std::string& role, int argc, char** argv) {
  const auto port = static_cast<uint16_t>(std::atoi(argv[2]));
  if (role == "lan_host" && argc >= 7)
    return Host(port, std::atoi(argv[3]), argv[4], std::atoi(argv[6]), argc >= 8 ? argv[7] : "");
  if (role == "lan_search" && argc >= 6) {
    return Search(static_cast<uint32_t>(std::atoi(argv[3])), std::atoi(argv[4]) != 0);
  }
  return 2;
}
