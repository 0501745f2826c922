// The network configurations on a memory card: the list read from the
// card's network configuration file and its entries.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "console/net/NetCnfFile.h"

class PS2Profile {
 public:
  static constexpr int kMaxName = 63;
  static constexpr int32_t kInterfacePpp = 2;

  explicit PS2Profile(const console::net::NetCnfEntry& entry);

  const char* GetName() const { return entry_.name.c_str(); }
  const char* GetVendor() const { return vendor_.c_str(); }
  const char* GetProduct() const { return product_.c_str(); }
  int32_t GetInterfaceType() const { return entry_.ConnectionKind(); }
  uint8_t GetPppoe() const { return entry_.Pppoe(); }
  // The set-up screen's tests.
  bool IsSceDevice() const { return vendor_.rfind("SCE", 0) == 0; }
  bool IsPpp() const { return GetInterfaceType() == kInterfacePpp; }
  bool UsesPppoe() const { return GetPppoe() >= 1 && GetPppoe() <= 254; }
  const console::net::NetCnfEntry& Entry() const { return entry_; }

 private:
  console::net::NetCnfEntry entry_;
  std::string vendor_, product_;
};

class PS2ProfileList {
 public:
  int GetCount() const { return static_cast<int>(profiles_.size()); }
  // Null outside the list.
  const PS2Profile* GetProfile(int index) const;

  // Fills the list from the card in `card` (its port): the number of
  // configurations, or a negative library code (-15: another console's).
  // The configuration modules must be loaded.
  static int Read(PS2ProfileList* list, int card);

 private:
  std::vector<PS2Profile> profiles_;
};
