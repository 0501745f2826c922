// The UI event registry: factories of handlers by event id, and the stack
// of running handlers (the last is the top). Ids 1 to 4 are built in: 1 and
// 2 answer the top handler and the dialog service (yes / no), 3 and 4 go to
// the top screen (cancel / accept). Handlers are UICallbacks.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"

class UICallback : public vrk::CategoryAllocated<UICallback> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  enum Answer : int32_t { kNoAnswer = 0, kYes = 1, kNo = 2 };

  explicit UICallback(int32_t id = 0) : eventId(id) {}
  virtual ~UICallback();
  UICallback(const UICallback&) = delete;
  UICallback& operator=(const UICallback&) = delete;

  // Right after creation; true means finished at once (the base: true).
  virtual bool Begin();
  // Once a frame while on top; true means finished. The base closes its
  // blank screen and finishes.
  virtual bool Update();
  // When the handler leaves the stack, before it is deleted: closes the
  // blank screen when open.
  virtual void End();

  // Pushes a "uiblankscreen" on the HUD's stack unless one is open.
  void OpenScreen();
  void CloseScreen();

  int32_t eventId;
  UICallback* parent = nullptr;
  int32_t answer = kNoAnswer;
  vrk::Symbol name;
  uint8_t parentFlag = 0;
  uint8_t screenOpen = 0;
};

// The "uiblankscreen" HUD type: a bare element that draws nothing; on top
// of the HUD's stack it keeps the screen below deactivated while a handler
// works.
class UIElement;
class UIRecord;
UIElement* NewUIBlankScreen(void* a, void* b, const UIRecord& record);

class UIEventRegistry {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  static constexpr vrk::MemCategory kContainerCategory = vrk::kMemQuillMark;  // 103
  // Makes a handler (category Game); null on failure.
  using Factory = UICallback* (*)();
  enum BuiltIn : int32_t { kNothing = 0, kAnswerYes = 1, kAnswerNo = 2, kCancel = 3, kAccept = 4 };

  static void Create();
  // Ends and deletes every running handler, then the registry.
  static void Destroy();
  static UIEventRegistry* Get() { return s_instance; }

  // Each of these does nothing (or answers null / false / 0) while there
  // is no registry.
  static void Register(int32_t id, Factory factory);
  // How many factories were erased (0 or 1).
  static int32_t Unregister(int32_t id);
  // Raises id: a handler that does not finish in Begin is pushed and
  // returned; null for built-in ids, unknown ids, refusing factories and
  // handlers that finished at once (ended and deleted).
  static UICallback* Dispatch(int32_t id);
  // The same, but the new handler goes below the current top handler; ids
  // below 5 do nothing when a handler runs.
  static UICallback* DispatchBeneath(int32_t id);
  // Updates the top handler (ending and deleting it when it finishes),
  // then lets the dialog service close a dialog whose exit has ended.
  static void Update();
  // The same, with the frame's time, which handlers with timers read.
  static void Update(float dt);
  // The time of the frame being updated (0 before the first).
  static float GetFrameTime() { return s_frameTime; }
  // The top handler's id; 0 when none runs.
  static int32_t GetActiveEvent();
  static bool IsActive(int32_t id);
  static void PopTop();
  static void ClearAll();
  static int32_t GetHandlerCount();
  // Whether a factory is registered under id.
  static bool HasFactory(int32_t id);

  // The value a caller leaves for the next handler's Begin, and a flag the
  // memory-card flows keep here (the card in the save port changed).
  int32_t argument = 0;
  uint8_t flag = 0;
  // The memory-card port the save flows use.
  int32_t savePort = 0;

 private:
  UIEventRegistry();
  ~UIEventRegistry();
  UICallback* Raise(int32_t id);
  static void UpdateTop();
  // Ends the handler and deletes it; a handler whose own Update is running
  // is deleted only after that Update has returned.
  static void Finish(UICallback* handler);

  static UIEventRegistry* s_instance;
  vrk::Map<int32_t, Factory> factories_{kContainerCategory};
  vrk::Array<UICallback*> handlers_{16, kContainerCategory};
  static UICallback* s_updating;
  static bool s_updatingEnded;
  static float s_frameTime;
};
