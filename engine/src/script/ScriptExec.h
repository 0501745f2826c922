// Script execution: a ScriptExec runs one script call and everything it
// calls on a stack of frames (ScriptFrame), with a sleep timer and a list of
// child tasks (nested execs and native tasks). ScriptExec::Update advances it
// by one time step; ScriptExec::Run (the interpreter) executes the top
// frame's code until the frame ends, calls another function or has to wait.
//
// Frame kinds:
//   0  frame data in its own heap block; value stack only while running
//      (the first frame of an exec whose function has call kind 2);
//   1  a continuation sharing the frame data of the frame it continues
//      (opcodes 120 and 121); owns no frame data;
//   2  value stack and frame data in one area taken when the frame is made
//      (calls inside an exec, and the first frame for call kind 0);
//   3  as 2 (the first frame for call kind 1).
//
// The scratch area: the 16 KB scratchpad at 0x70000000 serves as a stack of
// value-stack and frame areas; an area that does not fit comes from the heap.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/GarbageCollector.h"
#include "script/ScriptClass.h"

namespace vrk {

class ScriptObject;
class ScriptExec;
struct ScriptFramePlan;

// Limits that keep hostile or runaway scripts from taking the host down:
// execs running inside each other (child calls, branches, state changes
// that start the next state's function at once), frames on one exec
// (recursion), and instructions executed in one outermost update (a loop
// that never waits).
inline constexpr int32_t kMaxNestedExecs = 200;
inline constexpr uint32_t kMaxFramesPerExec = 1024;
inline constexpr int32_t kMaxChildrenPerExec = 1024;
inline constexpr uint32_t kMaxInstructionsPerUpdate = 1u << 26;

struct ScriptFrame {
  int32_t kind = 0;
  console::Ptr32<ScriptObject> object;
  uint8_t stopped = 0;  // set from outside when the frame must end
  uint8_t scratch = 0;  // the value-stack area came from the scratchpad
  console::Ptr32<uint32_t> pc;
  int32_t stackIndex = -1;
  console::Ptr32<uint32_t> stack;  // value-stack base; null while suspended
  console::Ptr32<uint8_t> locals;  // parameters and locals
  console::Ptr32<ScriptFunction> function;
  uint32_t savedScratchTop = 0;
  console::Ptr32<ScriptFrame> next;  // the frame below (the caller)
  // Size of the value stack in 32-bit slots while it has one (bounds checks).
  // The value-stack area holds the slots' values, then one bounds record
  // per slot (SlotBounds, at stack + stackSlots): an address taken from slot
  // i may only touch [lo, hi); lo = hi = 0 marks a slot that holds no address.
  uint32_t stackSlots = 0;
  // The heap block holding the value-stack area when scratch is 0.
  console::Ptr32<void> areaBlock;
  // The block the result address (word 0 of the frame data) may touch; both
  // 0 when the frame has no result.
  uint32_t resultLo = 0;
  uint32_t resultHi = 0;
};

// The block an address in a value-stack slot may touch. The two limits sit
// side by side, so that a push of a plain value clears them in one store.
struct SlotBounds {
  uint32_t lo;
  uint32_t hi;
};

// The bounds records of a value-stack area of slots slots.
inline SlotBounds* BoundsOf(uint32_t* stack, uint32_t slots) { return reinterpret_cast<SlotBounds*>(stack + slots); }

// Words of the value-stack area per slot: the value and its two limits.
constexpr uint32_t kValueStackWordsPerSlot = 3;

// The interface of everything an exec can wait for: nested execs and the
// tasks latent natives return.
class ScriptTask : public GCObject {
 public:
  virtual bool IsRunning() = 0;
  virtual void Kill() = 0;
  virtual void Update(float dt) = 0;
};

class ScriptExec : public ScriptTask {
 public:
  // A new exec whose first frame runs function on object with count
  // arguments (32-bit slots at arguments) and the result address result.
  // Call kinds other than 0, 1 and 2 leave the exec without frames.
  ScriptExec(ScriptObject* object, ScriptFunction* function, int32_t count, int32_t* arguments, void* result);
  // A continuation exec whose single kind-1 frame continues frame at its
  // current program counter and shares its frame data.
  explicit ScriptExec(ScriptFrame* frame);
  // An exec without frames: Begin gives it its first.
  ScriptExec();
  // Kills nothing; frees the lists.
  ~ScriptExec() override;

  void MarkReferences() override;
  Symbol GetClassName() const override;  // "ScriptExec"
  bool IsRunning() override { return frames_.get() != nullptr; }
  void Kill() override;
  void Update(float dt) override;

  // The interpreter: runs the top frame, and the frames its calls push and
  // the callers they return to. 0 suspends the exec until its next update;
  // 1 when the frame it ran last ended (it is on top, still to be popped);
  // 2 to go on with the top frame (a call pushed it, or the frame below the
  // one that returned must be looked at first).
  static int32_t Run(ScriptExec* exec);

  ScriptFrame* GetTopFrame() const { return frames_.get(); }
  uint32_t GetFrameCount() const { return frameCount_; }
  float GetSleepTime() const { return sleepTime_; }
  void AddSleep(float seconds) { sleepTime_ += seconds; }
  bool HasChildren() const { return children_.get() != nullptr; }
  // Appends task to the children (shades it).
  void AddChild(ScriptTask* task);
  // The number of children, counted up to kMaxChildrenPerExec.
  int32_t CountChildren() const;

  // Pushes the first frame: function on object as the constructor above
  // does.
  void Begin(ScriptObject* object, ScriptFunction* function, int32_t count, int32_t* arguments, void* result);

  // Frames: pushes a new frame of kind for function on object, built from
  // count arguments at arguments and result; null when memory runs out.
  ScriptFrame* PushFrame(int32_t kind, ScriptObject* object, ScriptFunction* function, int32_t count,
                         int32_t* arguments, void* result);
  // Pops and destroys the top frame.
  void PopFrame();
  // The same where the frame's plan says whether a value of its data holds
  // something to release.
  void PopFrame(bool releases);
  // A kind-2 frame for a call from the interpreter of a function whose
  // plan builds its frame data directly: the parameters from the argument
  // slots at arguments, the result address result (0 for none) that may
  // touch [resultLo, resultHi). Null, with nothing changed or reported,
  // when there is no room (the full call then reports it). Inline, in
  // script/ScriptFrameMemory.h.
  ScriptFrame* PushPlanned(ScriptObject* object, ScriptFunction* function, const ScriptFramePlan& plan,
                           const uint32_t* arguments, uint32_t result, uint32_t resultLo, uint32_t resultHi);
  // PushPlanned where the scratchpad is known to have room for the area
  // (HasScratchRoom in script/ScriptFrameMemory.h); null, with nothing
  // changed, when no frame block is left. The area's address (value
  // stack, then frame data) goes to *areaOut.
  ScriptFrame* PushPlannedInScratch(ScriptObject* object, ScriptFunction* function, const ScriptFramePlan& plan,
                                    const uint32_t* arguments, uint32_t result, uint32_t resultLo,
                                    uint32_t resultHi, uint8_t** areaOut);
  // Pops the top frame as PopFrame does when it is a kind-2 frame whose
  // values hold nothing to release (releases false) and the exec has no
  // children; false, with nothing done, otherwise. Inline, as PushPlanned.
  bool PopPlanned(bool releases);

  // Objects come from the default allocator in memory category Script Inst.
  // A few freed exec blocks are kept for the next execs: a call from native
  // code makes and frees one exec each time.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p, size_t size) noexcept;

 private:
  struct ChildNode {
    console::Ptr32<ScriptTask> task;
    console::Ptr32<ChildNode> next;
  };

  // PushFrame's body, inlined where an exec gets its first frame.
  ScriptFrame* MakeFrame(int32_t kind, ScriptObject* object, ScriptFunction* function, int32_t count,
                         int32_t* arguments, void* result);
  // PopFrame's body, inlined where the run loop ends a frame.
  void DropFrame(bool releases = true);
  // Runs the first frame MakeFrame just gave a kept or new exec, as Update
  // would, without the checks such an exec passes anyway. The globals exist.
  void RunCall();
  // Counts this exec into the active-exec stack (the update begins).
  void EnterActive();
  // Runs the frames until they end or wait, then leaves the active-exec
  // stack; forCall for the run of a call from native code (RunCall).
  void RunFrames(bool forCall);

  // Gives the top frame a value stack from the scratch area; false when no
  // memory is left.
  bool ProvideValueStack(ScriptFrame* frame);
  // A suspended exec holds no scratch memory: the top frame of kind 0 or 1
  // gives its value stack back, every other scratchpad area of the frames
  // moves to a heap block.
  void SettleScratch();
  // Kills and releases the children whose continuation frames share frame
  // data in [lo, hi) (that data is going away).
  void EndChildrenSharing(const uint8_t* lo, const uint8_t* hi);
  // An area of size bytes moved from from to to: every address into it that
  // the frames of this exec and of its child execs hold moves with it
  // (shared frame data of continuation frames, value-stack slots whose
  // bounds lie in it, result addresses and their bounds).
  void RebaseAddresses(const uint8_t* from, uint32_t size, uint8_t* to, int32_t depth);

  // A frame block: the exec's own first-frame room while it is free (most
  // execs never hold more than one frame), else one from the stack of
  // spare blocks, else one from the heap; null without memory. TakeFrame
  // makes a frame in it.
  void* TakeFrameBlock();
  ScriptFrame* TakeFrame();
  // Destroys a frame object and gives its block back.
  void FreeFrame(ScriptFrame* frame);

  // Kept execs for calls from native code (CallScriptFunction): an exec that
  // ended within its call goes back to a short list, registered with the
  // collector but neither pinned nor referenced, so the collector frees it
  // like any unreachable object when a cycle finds it idle.
  friend int32_t CallScriptFunction(ScriptObject*, ScriptFunction*, int32_t, int32_t*, void*);
  // A kept exec when one may serve now, else a new one (null without
  // memory); pinned for the call.
  static ScriptExec* TakeForCall();
  // Unpins exec (pinned for the call), then keeps it for the next call when
  // it ended cleanly and nothing holds it; frees it otherwise.
  static void KeepAfterCall(ScriptExec* exec);
  static void ForgetIdleCallExec(ScriptExec* exec);
  bool idleForCalls_ = false;

  float sleepTime_ = 0.0f;
  console::Ptr32<ChildNode> children_;
  console::Ptr32<ScriptFrame> frames_;
  uint32_t frameCount_ = 0;
  bool firstFrameInUse_ = false;
  alignas(ScriptFrame) unsigned char firstFrame_[sizeof(ScriptFrame)];
};

// The interpreter's entry points into execution.
// Calls function on object inside exec with the arguments (and result
// address) taken off the top frame's value stack: a native at once (1 unless
// the top frame was stopped meanwhile, then 0), a script function in a new
// kind-2 frame (0). 0 without a call when the result address is null.
int32_t CallScriptFunctionInExec(ScriptExec* exec, ScriptObject* object, ScriptFunction* function);
// Starts function on object as a child of exec, the arguments taken off the
// stack: a native through its latent callback, a script function in an exec
// of its own that runs once at once.
int32_t StartChildCall(ScriptExec* exec, ScriptObject* object, ScriptFunction* function);

// The native-code entry to script functions: runs function on object with
// count arguments; a script function runs until its first suspension. The
// result reaches the caller only through result.
int32_t CallScriptFunction(ScriptObject* object, ScriptFunction* function, int32_t count, int32_t* arguments,
                           void* result);

// Frees a collected object (an exec or task) now when no exec is running,
// else after the outermost run.
void ReleaseCollected(GCObject* object);
void DrainPendingReleases();

// The scratch area and the active-exec stack, for the execution code and
// the tests.
namespace ScriptScratch {
// An area of size bytes (rounded up to 16): from the scratchpad when it
// fits (*fromScratch = true), else from the heap; *savedTop gets the top to
// restore. Null when neither has room.
void* Take(uint32_t size, bool* fromScratch, uint32_t* savedTop);
// Gives an area back: restores the top, or frees the heap block.
void Give(void* area, bool fromScratch, uint32_t savedTop);
uint32_t GetTop();
}  // namespace ScriptScratch

int32_t GetActiveExecDepth();
// Instructions executed since the outermost update began; the interpreter
// adds to it and faults past kMaxInstructionsPerUpdate.
extern uint32_t g_instructionsThisUpdate;
inline uint32_t& InstructionsThisUpdate() { return g_instructionsThisUpdate; }
bool IsExecActive(const ScriptExec* exec);
// The i-th exec of the active-exec stack, bottom first; null beyond the top.
ScriptExec* GetActiveExec(int32_t i);

}  // namespace vrk
