// The network lobby of the online back end: open from when the front end
// connects until it is shut down (on leaving, or at a power-off request).
// While it exists, the account records' prototypes are registered, so that
// account data of those types can be sent and received.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"

class NetLobby {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemLobby;

  static void Create();
  static void Destroy();

  // Leaves whatever the lobby is part of and closes it; a closed lobby stays
  // closed.
  virtual void Shutdown();
  virtual ~NetLobby();

  NetLobby();

  bool IsOpen() const { return open_; }

 private:
  bool open_ = true;
};

// The lobby, or null when there is none.
NetLobby* GetNetLobby();
