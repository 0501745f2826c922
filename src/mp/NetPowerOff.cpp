#include "mp/NetPowerOff.h"

#include "app/PowerOffHandler.h"
#include "kit/PlayStation2/PS2NetLayer.h"
#include "online/NetLobby.h"

void StopNetworkForPowerOff() {
  if (NetLobby* lobby = GetNetLobby()) lobby->Shutdown();
  StopNetworkInterface();
}

void InstallNetworkPowerOffStep() { SetPowerOffNetworkStop(StopNetworkForPowerOff); }
