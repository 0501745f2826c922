// The console's network interface as the game sees it: brought up when
// networking starts, taken down before the console powers off.
#pragma once

void StartNetworkInterface();
// Takes the interface down and returns once it reports stopped; nothing when
// it is not up.
void StopNetworkInterface();
bool IsNetworkInterfaceUp();
