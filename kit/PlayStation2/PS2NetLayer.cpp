#include "kit/PlayStation2/PS2NetLayer.h"

#include <cstdio>
#include <cstring>

#include "console/core/Console.h"
#include "console/net/EzNet.h"
#include "console/net/NetDevice.h"
#include "iop/Tarn/TarnCommon.h"
#include "kit/PlayStation2/IOPModule.h"
#include "kit/PlayStation2/NetConfigEntry.h"
#include "kit/PlayStation2/TarnLink.h"

static_assert(PS2NetLayer::kInterfaceConnected == console::net::kStateConnected);

namespace {

struct Module {
  std::string name;
  std::string args;  // NUL-separated, with the final NUL; empty for none
};

// What LoadProfileModules loaded, in order.
std::vector<std::string>& Loaded() {
  static std::vector<std::string>* loaded = new std::vector<std::string>;
  return *loaded;
}

bool LoadWithArgs(const Module& m) {
  return PS2NetLayer::LoadModule(m.name.c_str(), static_cast<int>(m.args.size()),
                                 m.args.empty() ? nullptr : m.args.data());
}

std::vector<Module> ProfileModuleList(const NetConfigEntry& entry) {
  using namespace console::net;
  const console::net::NetCnfEntry e = entry.ToCnfEntry();
  std::vector<Module> list = {{"netcnf", ""}, {"inet", ""}, {"inetctl", ""}};
  if (e.ConnectionKind() == kConnectionPpp) list.push_back({"ppp", ""});
  if (e.Pppoe() >= 1 && e.Pppoe() <= 254) list.push_back({"pppoe", ""});
  switch (HardwareOf(e.Vendor(), e.Product())) {
    case Hardware::Ethernet:
      list.push_back({"dev9", ""});
      list.push_back({"smap", ""});
      break;
    case Hardware::Modem:
      list.push_back({"dev9", ""});
      list.push_back({"spduart", std::string("dial=dial_spd.cnf") + '\0'});
      break;
    case Hardware::Usb:
      list.push_back({"usbd", ""});
      break;
  }
  list.push_back({"msifrpc", ""});
  list.push_back({tarn::kModuleName, ""});
  list.push_back({"eznetctl", ""});
  return list;
}

}  // namespace

bool PS2NetLayer::LoadModule(const char* name, int argLength, const char* args) {
  return IOPModule::Load(name, argLength, args);
}

bool PS2NetLayer::UnloadModule(const char* name) {
  if (std::strcmp(name, tarn::kModuleName) == 0) Kit::TarnLink::Instance().Shutdown();
  return IOPModule::Unload(name);
}

bool PS2NetLayer::LoadConfigurationModules() {
  return LoadModule("sio2man") && LoadModule("netcnf", sizeof "icon=foo", "icon=foo") && LoadModule("eznetcnf");
}

void PS2NetLayer::UnloadConfigurationModules() {
  for (const char* name : {"eznetcnf", "netcnf"}) UnloadModule(name);
}

std::vector<std::string> PS2NetLayer::ProfileModules(const NetConfigEntry& entry) {
  std::vector<std::string> names;
  for (const Module& m : ProfileModuleList(entry)) names.push_back(m.name);
  return names;
}

bool PS2NetLayer::HasKitModule(std::string* path) {
  if (path) *path = IOPModule::PathOf(tarn::kModuleName);
  return IOPModule::IsPresent(tarn::kModuleName);
}

bool PS2NetLayer::LoadProfileModules(const NetConfigEntry& entry) {
  for (const Module& m : ProfileModuleList(entry)) {
    if (!LoadWithArgs(m)) {
      std::fprintf(stderr, "PS2NetLayer: the IOP module %s cannot be loaded\n", IOPModule::PathOf(m.name.c_str()).c_str());
      UnloadProfileModules();
      return false;
    }
    Loaded().push_back(m.name);
  }
  return true;
}

void PS2NetLayer::UnloadProfileModules() {
  std::vector<std::string>& loaded = Loaded();
  while (!loaded.empty()) {
    UnloadModule(loaded.back().c_str());
    loaded.pop_back();
  }
}

int PS2NetLayer::InterfaceUp(const NetConfigEntry& entry) {
  const int r = ezNetCtlUp(entry.ToCnfEntry());
  if (r == kEzNetErrNoModule) std::printf("The network modules are not loaded.\n");
  return r;
}

void PS2NetLayer::InterfaceDown() { ezNetCtlDown(); }

void PS2NetLayer::InterfaceDownAndWait() {
  InterfaceDown();
  for (;;) {
    const int state = GetInterfaceState(nullptr, 0);
    if (state == console::net::kStateDisconnected || state == console::net::kStateError) return;
    console::SpinHook();
  }
}

int PS2NetLayer::GetInterfaceState(char* text, size_t size) {
  std::string status;
  const int state = ezNetCtlGetState(&status);
  if (text && size > 0) std::snprintf(text, size, "%s", status.c_str());
  return state;
}

int PS2NetLayer::GetLinkState() { return ezNetCtlGetLinkState(); }

void PS2NetLayer::Forget() {
  Loaded().clear();
  Kit::TarnLink::Instance().Forget();
}

void StopNetworkInterface() { PS2NetLayer::InterfaceDownAndWait(); }
