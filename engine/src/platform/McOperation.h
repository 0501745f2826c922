// The memory-card operations: every call into the console's memory-card
// library is one operation object in one queue, run strictly one at a time
// (the library takes one call at a time). Each kind is named after the call
// it makes; its Create queues it and gives a counted reference, which the
// caller keeps to read the result once the operation is no longer pending.
#pragma once
#include <cstdint>

#include "console/mc/Mc.h"
#include "foundation/RefObject.h"
#include "foundation/String.h"
#include "platform/File.h"

class McOperation : public vrk::RefObject {
 public:
  // The result of an operation the library refused to start.
  static constexpr int32_t kRefused = -10;

  // Issues the library call with the stored arguments; true when the library
  // accepted it.
  virtual bool Start() = 0;
  // A hook for tracing; nothing here.
  virtual void Trace() {}

  bool IsPending() const { return pending_ != 0; }
  // The library's result once finished.
  int32_t GetResult() const { return result_; }
  // Marks the operation finished with that result.
  void Finish(int32_t result) {
    result_ = result;
    pending_ = 0;
  }

  McOperation* GetNext() const { return next_.Get(); }
  void SetNext(McOperation* next) { next_.Reset(next); }

 private:
  uint8_t pending_ = 1;
  int32_t result_ = 0;
  vrk::RefPtr<McOperation> next_;
};

using McOperationRef = vrk::RefPtr<McOperation>;

// The queue: the head is the operation in progress. It holds a reference to
// each queued operation.
class McOperationQueue : public FileObject {
 public:
  McOperationQueue() = default;
  McOperationQueue(const McOperationQueue&) = delete;
  McOperationQueue& operator=(const McOperationQueue&) = delete;
  // Waits for the running call and drops every operation (those never
  // started finish as refused).
  ~McOperationQueue();

  // Starts the operation at once when the queue is empty (when the library
  // refuses it, it finishes as refused and is not queued), else appends it.
  void Add(McOperation* operation);
  // Finishes the head when the library reports its call done, then starts
  // the following operations until one starts.
  void Step();
  // Steps until the operation is no longer pending.
  void Wait(McOperation* operation);
  bool IsEmpty() const { return !head_; }

 private:
  // Starts operations from the head on until one starts.
  void StartHead();

  McOperationRef head_;
  McOperation* tail_ = nullptr;
};

// The queue, between LoadMemoryCardModules and UnloadMemoryCardModules.
McOperationQueue* GetMcOperationQueue();

// The card session: a number that changes whenever the modules are loaded
// or unloaded. A descriptor belongs to the session that opened it; the card
// library hands the same numbers out again once it has been restarted, so a
// descriptor of another session must never reach it.
uint32_t GetMcSession();

// Loads "MCMAN.IRX" and "MCSERV.IRX", starts the memory-card library and
// creates the queue; false when the library cannot be started.
bool LoadMemoryCardModules();
// Drains and deletes the queue, ends the library and unloads "mcserv" and
// "mcman".
void UnloadMemoryCardModules();

// Waits for an operation (null: one that could not be made) and gives its
// result (kRefused for null).
int32_t WaitForResult(McOperation* operation);

// ---- the kinds ----

class McGetInfo : public McOperation {
 public:
  static McOperationRef Create(int32_t port, int32_t slot, int32_t* type, int32_t* free, int32_t* format);
  bool Start() override;

 private:
  McGetInfo(int32_t port, int32_t slot, int32_t* type, int32_t* free, int32_t* format)
      : port_(port), slot_(slot), type_(type), free_(free), format_(format) {}
  int32_t port_, slot_;
  int32_t* type_;
  int32_t* free_;
  int32_t* format_;
};

class McGetDir : public McOperation {
 public:
  static McOperationRef Create(int32_t port, int32_t slot, const char* pattern, uint32_t mode, int32_t maxEntries,
                               sceMcTblGetDir* table);
  bool Start() override;

 private:
  McGetDir(int32_t port, int32_t slot, const char* pattern, uint32_t mode, int32_t maxEntries, sceMcTblGetDir* table)
      : port_(port), slot_(slot), pattern_(pattern), mode_(mode), maxEntries_(maxEntries), table_(table) {}
  int32_t port_, slot_;
  vrk::String pattern_;
  uint32_t mode_;
  int32_t maxEntries_;
  sceMcTblGetDir* table_;
};

// The calls on a name of a card: delete and make a folder.
class McDelete : public McOperation {
 public:
  static McOperationRef Create(int32_t port, int32_t slot, const char* name);
  bool Start() override;

 private:
  McDelete(int32_t port, int32_t slot, const char* name) : port_(port), slot_(slot), name_(name) {}
  int32_t port_, slot_;
  vrk::String name_;
};

class McMkdir : public McOperation {
 public:
  static McOperationRef Create(int32_t port, int32_t slot, const char* name);
  bool Start() override;

 private:
  McMkdir(int32_t port, int32_t slot, const char* name) : port_(port), slot_(slot), name_(name) {}
  int32_t port_, slot_;
  vrk::String name_;
};

class McFormat : public McOperation {
 public:
  static McOperationRef Create(int32_t port, int32_t slot);
  bool Start() override;

 private:
  McFormat(int32_t port, int32_t slot) : port_(port), slot_(slot) {}
  int32_t port_, slot_;
};

class McUnformat : public McOperation {
 public:
  static McOperationRef Create(int32_t port, int32_t slot);
  bool Start() override;

 private:
  McUnformat(int32_t port, int32_t slot) : port_(port), slot_(slot) {}
  int32_t port_, slot_;
};

class McOpen : public McOperation {
 public:
  // Open flags the card code uses. A write replaces the whole file: it is
  // created, or truncated, so that a shorter save keeps no tail of the old.
  static constexpr int32_t kRead = 1;
  static constexpr int32_t kCreateWrite = 0x602;

  static McOperationRef Create(int32_t port, int32_t slot, const char* name, int32_t flags);
  bool Start() override;

 private:
  McOpen(int32_t port, int32_t slot, const char* name, int32_t flags)
      : port_(port), slot_(slot), name_(name), flags_(flags) {}
  int32_t port_, slot_;
  vrk::String name_;
  int32_t flags_;
};

class McSeek : public McOperation {
 public:
  static McOperationRef Create(int32_t descriptor, int32_t offset, int32_t whence);
  bool Start() override;

 private:
  McSeek(int32_t descriptor, int32_t offset, int32_t whence)
      : descriptor_(descriptor), offset_(offset), whence_(whence) {}
  int32_t descriptor_, offset_, whence_;
};

class McRead : public McOperation {
 public:
  static McOperationRef Create(int32_t descriptor, void* destination, int32_t count);
  bool Start() override;

 private:
  McRead(int32_t descriptor, void* destination, int32_t count)
      : descriptor_(descriptor), destination_(destination), count_(count) {}
  int32_t descriptor_;
  void* destination_;
  int32_t count_;
};

class McWriteOp : public McOperation {
 public:
  static McOperationRef Create(int32_t descriptor, const void* source, int32_t count);
  bool Start() override;

 private:
  McWriteOp(int32_t descriptor, const void* source, int32_t count)
      : descriptor_(descriptor), source_(source), count_(count) {}
  int32_t descriptor_;
  const void* source_;
  int32_t count_;
};

class McFlush : public McOperation {
 public:
  static McOperationRef Create(int32_t descriptor);
  bool Start() override;

 private:
  explicit McFlush(int32_t descriptor) : descriptor_(descriptor) {}
  int32_t descriptor_;
};

class McClose : public McOperation {
 public:
  static McOperationRef Create(int32_t descriptor);
  bool Start() override;

 private:
  explicit McClose(int32_t descriptor) : descriptor_(descriptor) {}
  int32_t descriptor_;
};
