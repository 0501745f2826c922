// The console network layer: the IOP modules of the network set, the
// interface brought up with a configuration, its states and the hardware
// link. Module names are the short names the module directory holds
// ("inet" is "inet.irx").
#pragma once
#include <cstddef>
#include <string>
#include <vector>

class NetConfigEntry;

class PS2NetLayer {
 public:
  static bool LoadModule(const char* name, int argLength = 0, const char* args = nullptr);
  static bool UnloadModule(const char* name);

  // "sio2man", "netcnf" (with "icon=foo"), "eznetcnf".
  static bool LoadConfigurationModules();
  static void UnloadConfigurationModules();

  // The modules a configuration needs, in order; false (and what was
  // loaded of them unloaded again) when one fails.
  static bool LoadProfileModules(const NetConfigEntry& entry);
  // What LoadProfileModules loaded, in reverse order.
  static void UnloadProfileModules();
  // The short names LoadProfileModules loads for an entry, in order.
  static std::vector<std::string> ProfileModules(const NetConfigEntry& entry);
  // Whether the kit's own IOP module, the one of those that is a file of
  // the module directory rather than a part of the console, is there; path
  // gets where it was looked for.
  static bool HasKitModule(std::string* path);

  // 0 on success; the layer prints why it failed otherwise.
  static int InterfaceUp(const NetConfigEntry& entry);
  static void InterfaceDown();
  // Brings the interface down and waits until its state is 5 or 7.
  static void InterfaceDownAndWait();
  // 1 connecting, 2 waiting to retry, 3 connected, 4 disconnecting, 5
  // disconnected, 7 error (also when it cannot be read); the status
  // message goes into text (size bytes, NUL-terminated).
  static int GetInterfaceState(char* text, size_t size);
  static constexpr int kInterfaceConnected = 3;
  // 0 error, 1 unplugged, 2 connected.
  static int GetLinkState();

  // After a machine reset: forgets the modules it loaded and the link.
  static void Forget();
};

// Takes the network interface down and waits until it reports stopped.
void StopNetworkInterface();
