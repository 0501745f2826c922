#include "mp/NetPowerOff.h"

#include "app/PowerOffHandler.h"
#include "online/NetInterface.h"
#include "online/NetLobby.h"

void StopNetworkForPowerOff() {
  if (NetLobby* lobby = GetNetLobby()) lobby->Shutdown();
  StopNetworkInterface();
}

void InstallNetworkPowerOffStep() { SetPowerOffNetworkStop(StopNetworkForPowerOff); }
