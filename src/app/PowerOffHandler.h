// The power-off handler. While the network adapter is in use, the console's
// power button must not cut the power under the running expansion device:
// from when networking starts, the CD/DVD library's power-off callback only
// signals a semaphore, and the frame loop polls it. On a request the game
// stops its sounds and networking, switches the expansion device ("dev9x:")
// off and powers the console off itself; the game does not come back.
#pragma once
#include <cstdint>

// One step a power-off request takes before the console is switched off,
// installed by the system that owns it (the sound manager's stop of every
// sound; skirmish's shut-down of the lobby and the network interface). A
// step not installed is skipped: campaign has no networking.
using PowerOffStep = void (*)();
void SetPowerOffSoundStop(PowerOffStep step);
void SetPowerOffNetworkStop(PowerOffStep step);
PowerOffStep GetPowerOffNetworkStop();
// The sound step installed (null: none).
PowerOffStep GetPowerOffSoundStop();

// Called when networking starts: creates the semaphore (count 0, maximum 1)
// and registers OnPowerOff with its id as the power-off callback. Nothing
// when the handler is installed already.
void InstallPowerOffHandler();
// The power-off callback: runs in interrupt context and only signals the
// semaphore whose id param carries.
void OnPowerOff(void* param);
// Once per frame and in the game's waiting loops: nothing without a handler
// or a signal; on a signal stops sounds and networking, switches the
// expansion device off and powers the console off, and never returns.
void PollPowerOff();
// The last step of shutdown: unregisters the callback, deletes the semaphore
// and switches the expansion device off. Nothing without a handler.
void RemovePowerOffHandler();

// The semaphore's id, -1 while no handler is installed.
int32_t GetPowerOffSemaphore();
