// One network configuration handed to the interface: two names of at most
// 63 characters and the 4928-byte configuration data block, kept 64-byte
// aligned inside a 4992-byte allocation.
#pragma once
#include <cstdint>

#include "console/net/NetCnfFile.h"

class NetConfigEntry {
 public:
  static constexpr int kMaxName = 63;
  static constexpr int kDataBytes = console::net::kNetCnfDataBytes;
  static constexpr int kAllocationBytes = 4992;
  static_assert(kAllocationBytes >= kDataBytes + 63);

  // A copy of name (cut to 63 characters) and of the data block (or zeros).
  NetConfigEntry(const char* name, const uint8_t* data);
  virtual ~NetConfigEntry();
  NetConfigEntry(const NetConfigEntry&) = delete;
  NetConfigEntry& operator=(const NetConfigEntry&) = delete;

  void SetSecondName(const char* name);
  const char* GetName() const { return name_; }
  const char* GetSecondName() const { return secondName_; }
  const uint8_t* GetData() const { return data_; }
  uint8_t* GetData() { return data_; }
  // The configuration as the console's interface library takes it.
  console::net::NetCnfEntry ToCnfEntry() const;

 private:
  char name_[kMaxName + 1] = {};
  char secondName_[kMaxName + 1] = {};
  uint8_t* data_ = nullptr;
  uint8_t* allocation_ = nullptr;
};
