// The EE's network libraries, at global scope under the console's names:
// the configuration list on the memory card, bringing the interface up and
// down, its state with a status message (from message tables the program
// may install), the hardware link, and name resolution. The interface
// calls need the network modules resident on the IOP ("inet" and
// "eznetctl"), the list needs "netcnf".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "console/net/NetCnfFile.h"

inline constexpr int kEzNetErrNoModule = -30;  // the library's IOP module is not loaded

// Reads the configurations of the card in `port`: their number (0 when the
// card holds no file), or a library code (NetCnfFile.h) with a report on
// standard error.
int sceNetCnfReadList(int port, std::vector<console::net::NetCnfEntry>* out);

// 0, or negative when the interface cannot be brought up.
int ezNetCtlUp(const console::net::NetCnfEntry& entry);
int ezNetCtlDown();
// The interface state (console/net/NetDevice.h) and its status message.
int ezNetCtlGetState(std::string* status);
int ezNetCtlGetLinkState();

// A message table: records {lowest, highest, text, formatter}, ended by a
// record whose text is null. The first record whose range holds a code
// gives its text; the formatter, when given, appends a detail.
struct ezNetCtlMessage {
  int lowest, highest;
  const char* text;
  void (*formatter)(std::string* text);
};
// Installs the tables of error codes, progress codes and interface states
// (null: the library's English texts).
void ezNetCtlSetMessageTables(const ezNetCtlMessage* errors, const ezNetCtlMessage* progress,
                              const ezNetCtlMessage* states);

// Resolves a host name (or dotted address): 0 and the address, or negative.
int ezNetGetHostByName(const char* name, uint32_t* address);
