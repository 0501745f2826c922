#include "console/net/EzNet.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>

#include "console/core/RunStatus.h"
#include "console/core/Settings.h"
#include "console/net/Inet.h"
#include "console/net/NetDevice.h"
#include "console/sif/Sif.h"

namespace {

struct Tables {
  std::mutex mu;
  const ezNetCtlMessage* states = nullptr;
};

Tables& MessageTables() {
  static Tables* t = new Tables;
  return *t;
}

bool Resident(const char* module) { return sceSifSearchModuleByName(module) >= 0; }

bool Find(const ezNetCtlMessage* table, int code, std::string* text) {
  for (; table && table->text; ++table) {
    if (code < table->lowest || code > table->highest) continue;
    *text = table->text;
    if (table->formatter) table->formatter(text);
    return true;
  }
  return false;
}

// The largest file the list reader takes: a header and ten records.
constexpr size_t kMaxFileBytes =
    console::net::kNetCnfHeaderBytes + console::net::kNetCnfMaxEntries * console::net::kNetCnfRecordBytes;

}  // namespace

int sceNetCnfReadList(int port, std::vector<console::net::NetCnfEntry>* out) {
  using namespace console::net;
  out->clear();
  if (!Resident("netcnf")) return kEzNetErrNoModule;
  if (port < 0 || port > 1) return kNetCnfErrIo;
  const console::Settings& s = console::GetSettings();
  const std::string path = std::string(s.mcDir.c_str()) + "/" + std::to_string(port) + "/" + kNetCnfCardPath;
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;  // no configuration file on the card
  std::vector<uint8_t> bytes;
  bytes.reserve(kMaxFileBytes);
  char c;
  while (bytes.size() <= kMaxFileBytes && in.get(c)) bytes.push_back(static_cast<uint8_t>(c));
  // A file on the card that cannot be taken fails the run as any damaged
  // data does, though the program goes on without it.
  if (in.bad()) {
    std::fprintf(stderr, "netcnf: cannot read the configuration file of the card in port %d\n", port);
    console::NoteRunError();
    return kNetCnfErrIo;
  }
  std::string why;
  int n = DecodeNetCnfFile(bytes.data(), bytes.size(), s.consoleId.c_str(), out, &why);
  if (n < 0) {
    std::fprintf(stderr, "netcnf: the configuration file of the card in port %d is refused (%d): %s\n", port, n,
                 why.c_str());
    console::NoteRunError();
  }
  return n;
}

int ezNetCtlUp(const console::net::NetCnfEntry& entry) {
  if (!Resident("inet") || !Resident("eznetctl")) return kEzNetErrNoModule;
  return console::net::InterfaceUp(entry);
}

int ezNetCtlDown() {
  if (!Resident("eznetctl")) return kEzNetErrNoModule;
  console::net::InterfaceDown();
  return 0;
}

int ezNetCtlGetState(std::string* status) {
  if (!Resident("eznetctl")) {
    if (status) *status = "Error";
    return console::net::kStateError;
  }
  std::string text;
  const int state = console::net::GetInterfaceState(&text);
  {
    std::lock_guard<std::mutex> lock(MessageTables().mu);
    Find(MessageTables().states, state, &text);
  }
  if (status) *status = text;
  return state;
}

int ezNetCtlGetLinkState() {
  if (!Resident("eznetctl")) return console::net::kLinkError;
  return console::net::GetLinkState();
}

void ezNetCtlSetMessageTables(const ezNetCtlMessage* /*errors*/, const ezNetCtlMessage* /*progress*/,
                              const ezNetCtlMessage* states) {
  // The device reports states only; error and progress codes come from
  // dial-up and DHCP, which loopback has none of.
  std::lock_guard<std::mutex> lock(MessageTables().mu);
  MessageTables().states = states;
}

int ezNetGetHostByName(const char* name, uint32_t* address) {
  return iop::sceInetName2Address(address, name, 0);
}
