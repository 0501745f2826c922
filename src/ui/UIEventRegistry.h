// The UI event registry: handlers registered by event id, dispatched onto a
// stack of active handlers that the UI closes again.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/MemCategory.h"

class UIEventRegistry {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  // Opens the handler of an event; returns false when it does not open.
  using Factory = bool (*)(int32_t id);

  static void Create();
  static void Destroy();
  static UIEventRegistry* Get() { return s_instance; }

  // Each of these does nothing (or answers no) while there is no registry.
  static void Update();
  static void Register(int32_t id, Factory factory);
  // Opens the handler registered for id and makes it the active one; false
  // for an unknown id or a factory that refuses.
  static bool Dispatch(int32_t id);
  static bool IsActive(int32_t id);
  static void PopTop();
  static void ClearAll();
  // The id of the top active handler, or -1 when none is active.
  static int32_t GetActiveEvent();

 private:
  UIEventRegistry();

  static UIEventRegistry* s_instance;
  vrk::Map<int32_t, Factory> factories_;
  vrk::List<int32_t> active_;
};
