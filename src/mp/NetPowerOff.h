// skirmish's part of a power-off request: the network lobby is shut down,
// then the network interface taken down, before the expansion device is
// switched off.
#pragma once

// Shuts the lobby down (when there is one) and stops the network interface.
void StopNetworkForPowerOff();
// Makes StopNetworkForPowerOff the power-off handler's network step (start-up
// of skirmish).
void InstallNetworkPowerOffStep();
