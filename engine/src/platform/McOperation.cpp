#include "platform/McOperation.h"

#include "foundation/DebugOutput.h"
#include "platform/IopModules.h"
#include "platform/PS2System.h"

namespace {

McOperationQueue* g_queue = nullptr;
uint32_t g_session = 0;

// Queues a new operation and hands out the caller's reference. Without a
// queue (the library is not running) it finishes at once as refused.
McOperationRef Enqueue(McOperation* operation) {
  if (operation == nullptr) {
    vrk::ReportError("Memory card: no memory for an operation\n");
    return nullptr;
  }
  McOperationRef ref(operation);
  if (g_queue != nullptr)
    g_queue->Add(operation);
  else
    operation->Finish(McOperation::kRefused);
  return ref;
}

}  // namespace

// ---- the queue ----

McOperationQueue::~McOperationQueue() {
  if (head_) {
    int function = 0, result = McOperation::kRefused;
    sceMcSync(sceMcSyncWait, &function, &result);
    head_->Finish(result);
  }
  for (McOperation* op = head_.Get(); op != nullptr; op = op->GetNext())
    if (op->IsPending()) op->Finish(McOperation::kRefused);
  // Unlink one by one: a long chain is not released recursively.
  while (head_) {
    McOperationRef next(head_->GetNext());
    head_->SetNext(nullptr);
    head_ = next;
  }
  tail_ = nullptr;
}

void McOperationQueue::Add(McOperation* operation) {
  if (head_) {
    tail_->SetNext(operation);
    tail_ = operation;
    return;
  }
  if (!operation->Start()) {
    operation->Finish(McOperation::kRefused);
    return;
  }
  head_ = operation;
  tail_ = operation;
}

void McOperationQueue::Step() {
  if (!head_) return;
  int function = 0, result = 0;
  if (sceMcSync(sceMcSyncPoll, &function, &result) != sceMcExecFinish) return;
  head_->Finish(result);
  McOperationRef next(head_->GetNext());
  head_->SetNext(nullptr);
  head_ = next;
  StartHead();
}

void McOperationQueue::StartHead() {
  while (head_ && !head_->Start()) {
    head_->Finish(McOperation::kRefused);
    McOperationRef next(head_->GetNext());
    head_->SetNext(nullptr);
    head_ = next;
  }
  if (!head_) tail_ = nullptr;
}

void McOperationQueue::Wait(McOperation* operation) {
  while (operation->IsPending()) {
    if (!head_) {
      // Not queued here: it can never finish.
      operation->Finish(McOperation::kRefused);
      return;
    }
    Step();
    FileSpin();
  }
}

McOperationQueue* GetMcOperationQueue() { return g_queue; }

uint32_t GetMcSession() { return g_session; }

int32_t WaitForResult(McOperation* operation) {
  if (operation == nullptr) return McOperation::kRefused;
  if (operation->IsPending()) {
    if (g_queue != nullptr)
      g_queue->Wait(operation);
    else
      operation->Finish(McOperation::kRefused);
  }
  return operation->GetResult();
}

// ---- modules ----

bool LoadMemoryCardModules() {
  const PS2System* system = GetPS2System();
  const char* device = system ? system->GetModuleDevice() : PS2System::kHostModuleDevice;
  const char* directory = system ? system->GetModuleDirectory() : PS2System::kHostModuleDirectory;
  LoadIopModule(device, directory, "MCMAN.IRX", 0, nullptr);
  LoadIopModule(device, directory, "MCSERV.IRX", 0, nullptr);
  if (sceMcInit() < 0) {
    vrk::ReportError("Memory card: the card library cannot be started\n");
    return false;
  }
  if (g_queue == nullptr) {
    g_queue = new McOperationQueue();
    ++g_session;
  }
  return g_queue != nullptr;
}

void UnloadMemoryCardModules() {
  ++g_session;
  delete g_queue;
  g_queue = nullptr;
  sceMcEnd();
  UnloadIopModule("mcserv");
  UnloadIopModule("mcman");
}

// ---- the kinds ----

McOperationRef McGetInfo::Create(int32_t port, int32_t slot, int32_t* type, int32_t* free, int32_t* format) {
  return Enqueue(new (kFileCategory) McGetInfo(port, slot, type, free, format));
}
bool McGetInfo::Start() { return sceMcGetInfo(port_, slot_, type_, free_, format_) == 0; }

McOperationRef McGetDir::Create(int32_t port, int32_t slot, const char* pattern, uint32_t mode, int32_t maxEntries,
                                sceMcTblGetDir* table) {
  return Enqueue(new (kFileCategory) McGetDir(port, slot, pattern, mode, maxEntries, table));
}
bool McGetDir::Start() { return sceMcGetDir(port_, slot_, pattern_.CStr(), mode_, maxEntries_, table_) == 0; }

McOperationRef McDelete::Create(int32_t port, int32_t slot, const char* name) {
  return Enqueue(new (kFileCategory) McDelete(port, slot, name));
}
bool McDelete::Start() { return sceMcDelete(port_, slot_, name_.CStr()) == 0; }

McOperationRef McMkdir::Create(int32_t port, int32_t slot, const char* name) {
  return Enqueue(new (kFileCategory) McMkdir(port, slot, name));
}
bool McMkdir::Start() { return sceMcMkdir(port_, slot_, name_.CStr()) == 0; }

McOperationRef McFormat::Create(int32_t port, int32_t slot) {
  return Enqueue(new (kFileCategory) McFormat(port, slot));
}
bool McFormat::Start() { return sceMcFormat(port_, slot_) == 0; }

McOperationRef McUnformat::Create(int32_t port, int32_t slot) {
  return Enqueue(new (kFileCategory) McUnformat(port, slot));
}
bool McUnformat::Start() { return sceMcUnformat(port_, slot_) == 0; }

McOperationRef McOpen::Create(int32_t port, int32_t slot, const char* name, int32_t flags) {
  return Enqueue(new (kFileCategory) McOpen(port, slot, name, flags));
}
bool McOpen::Start() { return sceMcOpen(port_, slot_, name_.CStr(), flags_) == 0; }

McOperationRef McSeek::Create(int32_t descriptor, int32_t offset, int32_t whence) {
  return Enqueue(new (kFileCategory) McSeek(descriptor, offset, whence));
}
bool McSeek::Start() { return sceMcSeek(descriptor_, offset_, whence_) == 0; }

McOperationRef McRead::Create(int32_t descriptor, void* destination, int32_t count) {
  return Enqueue(new (kFileCategory) McRead(descriptor, destination, count));
}
bool McRead::Start() { return sceMcRead(descriptor_, destination_, count_) == 0; }

McOperationRef McWriteOp::Create(int32_t descriptor, const void* source, int32_t count) {
  return Enqueue(new (kFileCategory) McWriteOp(descriptor, source, count));
}
bool McWriteOp::Start() { return sceMcWrite(descriptor_, source_, count_) == 0; }

McOperationRef McFlush::Create(int32_t descriptor) { return Enqueue(new (kFileCategory) McFlush(descriptor)); }
bool McFlush::Start() { return sceMcFlush(descriptor_) == 0; }

McOperationRef McClose::Create(int32_t descriptor) { return Enqueue(new (kFileCategory) McClose(descriptor)); }
bool McClose::Start() { return sceMcClose(descriptor_) == 0; }
