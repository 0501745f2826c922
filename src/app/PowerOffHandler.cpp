#include "app/PowerOffHandler.h"

#include <cstdint>

#include "console/cdvd/Cdvd.h"
#include "console/ee/Kernel.h"
#include "console/sif/FileIo.h"
#include "foundation/DebugOutput.h"

namespace {

int32_t g_semaphore = -1;
PowerOffStep g_stopSounds = nullptr;
PowerOffStep g_stopNetwork = nullptr;

// Switches the expansion device off; the console may refuse while it is
// busy, so the call is repeated until it succeeds.
void SwitchOffExpansionDevice() {
  while (sceDevctl("dev9x:", kDevctlDev9Shutdown, nullptr, 0, nullptr, 0) < 0) {
  }
}

}  // namespace

void SetPowerOffSoundStop(PowerOffStep step) { g_stopSounds = step; }
void SetPowerOffNetworkStop(PowerOffStep step) { g_stopNetwork = step; }
PowerOffStep GetPowerOffNetworkStop() { return g_stopNetwork; }
PowerOffStep GetPowerOffSoundStop() { return g_stopSounds; }

int32_t GetPowerOffSemaphore() { return g_semaphore; }

void InstallPowerOffHandler() {
  if (g_semaphore >= 0) return;
  SemaParam param{};
  param.initCount = 0;
  param.maxCount = 1;
  const int id = CreateSema(&param);
  if (id < 0) {
    vrk::ReportError("InstallPowerOffHandler: no semaphore; the power button stays the console's\n");
    return;
  }
  g_semaphore = id;
  sceCdPOffCallback(OnPowerOff, reinterpret_cast<void*>(static_cast<intptr_t>(id)));
}

void OnPowerOff(void* param) { iSignalSema(static_cast<int>(reinterpret_cast<intptr_t>(param))); }

void PollPowerOff() {
  if (g_semaphore < 0 || PollSema(g_semaphore) < 0) return;
  if (g_stopSounds) g_stopSounds();
  if (g_stopNetwork) g_stopNetwork();
  // For as long as the console keeps running: the device off, then the
  // power off until the library accepts it with a status of 0.
  for (;;) {
    SwitchOffExpansionDevice();
    int status = -1;
    while (sceCdPowerOff(&status) == 0 || status != 0) {
    }
  }
}

void RemovePowerOffHandler() {
  if (g_semaphore < 0) return;
  sceCdPOffCallback(nullptr, nullptr);
  DeleteSema(g_semaphore);
  g_semaphore = -1;
  SwitchOffExpansionDevice();
}
