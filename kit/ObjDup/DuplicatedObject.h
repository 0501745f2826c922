// Duplicated objects: the networked objects a station keeps in its DO table.
// Each object has a class (with a parent chain for IsAKindOf), a handle that
// names it on every station, and a master flag; its datasets are marked for
// sending by their DataSetControl.
//
// This station keeps one local table in which every object is mastered
// here: handles resolve or fail, nothing is sent. The networked table takes
// its place behind the same calls.
#pragma once
#include <cstdint>

namespace Kit {

// Upper 10 bits: the class id; lower 22 bits: the object's serial. 0 is none.
using DOHandle = uint32_t;
inline constexpr uint32_t kDOClassShift = 22;
inline constexpr uint32_t kDOSerialMask = (1u << kDOClassShift) - 1u;

// Failed lookups record one of these as the thread's last error.
inline constexpr uint32_t kErrDOHandleUnresolved = 0xA0030004u;
inline constexpr uint32_t kErrDOWrongClass = 0xE003000Cu;

class DOClass {
 public:
  // Registers the class under id (ids 1 to 1023); parent may be null.
  DOClass(uint32_t id, const char* name, const DOClass* parent);
  ~DOClass();
  DOClass(const DOClass&) = delete;
  DOClass& operator=(const DOClass&) = delete;

  uint32_t GetID() const { return id_; }
  const char* GetName() const { return name_; }
  // True for this class and every class derived from it.
  bool IsAKindOf(const DOClass& base) const;

 private:
  uint32_t id_;
  const char* name_;
  const DOClass* parent_;
};

// The sending state of one dataset: SetMode only marks it; the transport
// that sends it clears the mark.
class DataSetControl {
 public:
  enum Mode : uint32_t { kNone = 0, kSendChanges = 1 };
  void SetMode(uint32_t mode) {
    mode_ = mode;
    marked_ = true;
  }
  uint32_t GetMode() const { return mode_; }
  bool IsMarked() const { return marked_; }
  void ClearMark() { marked_ = false; }

 private:
  uint32_t mode_ = kNone;
  bool marked_ = false;
};

class DuplicatedObject {
 public:
  explicit DuplicatedObject(const DOClass& doClass) : class_(&doClass) {}
  virtual ~DuplicatedObject() = default;
  DuplicatedObject(const DuplicatedObject&) = delete;
  DuplicatedObject& operator=(const DuplicatedObject&) = delete;

  // The registered class of an id, or null.
  static const DOClass* GetDOClass(uint32_t classId);

  const DOClass& GetClass() const { return *class_; }
  DOHandle GetHandle() const { return handle_; }
  bool IsADuplicationMaster() const { return master_; }

 private:
  friend class DOTable;
  const DOClass* class_;
  DOHandle handle_ = 0;
  bool master_ = false;
};

// The station's DO table. Objects published here are owned by the table and
// mastered by this station.
class DOTable {
 public:
  static DOTable* Create();
  static void Destroy();
  static DOTable* Get();

  ~DOTable();
  // Takes object, gives it a handle of its class and marks it master; 0 when
  // the class's serials are used up (the object is then deleted).
  DOHandle Publish(DuplicatedObject* object);
  // The object of a handle, or null.
  DuplicatedObject* Find(DOHandle handle) const;
  // Deletes the object of handle; false when there is none.
  bool Delete(DOHandle handle);
  uint32_t GetCount() const;
  // Marks the object of handle as a duplica of another station's master,
  // as a joined station holds it; false when there is none.
  bool SetDuplica(DOHandle handle);

 private:
  DOTable() = default;
  struct Impl;
  Impl* impl_ = nullptr;
};

// A reference to a DO by handle. Resolving records kErrDOHandleUnresolved
// when the handle names no object, kErrDOWrongClass when the object is not
// of the asked class, and answers null.
class DORef {
 public:
  explicit DORef(DOHandle handle);
  ~DORef();
  DORef(const DORef&) = delete;
  DORef& operator=(const DORef&) = delete;

  DuplicatedObject* Resolve(const DOClass& doClass) const;
  template <class T>
  T* As() const {
    return static_cast<T*>(Resolve(T::Class()));
  }
  DOHandle GetHandle() const { return handle_; }

 private:
  DOHandle handle_;
};

}  // namespace Kit
