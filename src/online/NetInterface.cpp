#include "online/NetInterface.h"

namespace {

bool g_up = false;

}  // namespace

void StartNetworkInterface() { g_up = true; }

void StopNetworkInterface() { g_up = false; }

bool IsNetworkInterfaceUp() { return g_up; }
