// The game's networked objects as this station keeps them until the game's
// DO classes are declared to the networking kit: one local table in which
// every object is mastered here. Objects are named by Kit::DOHandle values
// of their class (the class ID in the top 10 bits); handles resolve or fail
// as the kit's do, and nothing is sent. Each object has a class (with a
// parent chain for IsAKindOf) and a master flag; its datasets are marked for
// sending by their DataSetMark.
#pragma once
#include <cstdint>

#include "kit/ObjDup/DOHandle.h"
#include "kit/ObjDup/DORef.h"

namespace game {

class NetObjectClass {
 public:
  // Registers the class under id (ids 1 to 1023); parent may be null.
  NetObjectClass(uint32_t id, const char* name, const NetObjectClass* parent);
  ~NetObjectClass();
  NetObjectClass(const NetObjectClass&) = delete;
  NetObjectClass& operator=(const NetObjectClass&) = delete;

  // The registered class of an id, or null.
  static const NetObjectClass* Find(uint32_t classId);

  uint32_t GetID() const { return id_; }
  const char* GetName() const { return name_; }
  // True for this class and every class derived from it.
  bool IsAKindOf(const NetObjectClass& base) const;

 private:
  uint32_t id_;
  const char* name_;
  const NetObjectClass* parent_;
};

// The sending state of one dataset: SetMode only marks it; whatever sends
// it clears the mark.
class DataSetMark {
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

class NetObject {
 public:
  explicit NetObject(const NetObjectClass& objectClass) : class_(&objectClass) {}
  virtual ~NetObject() = default;
  NetObject(const NetObject&) = delete;
  NetObject& operator=(const NetObject&) = delete;

  const NetObjectClass& GetClass() const { return *class_; }
  Kit::DOHandle GetHandle() const { return handle_; }
  bool IsADuplicationMaster() const { return master_; }

 private:
  friend class NetObjectTable;
  const NetObjectClass* class_;
  Kit::DOHandle handle_ = 0;
  bool master_ = false;
};

// The station's table. Objects published here are owned by the table and
// mastered by this station.
class NetObjectTable {
 public:
  static NetObjectTable* Create();
  static void Destroy();
  static NetObjectTable* Get();

  ~NetObjectTable();
  // Takes object, gives it a handle of its class and marks it master; 0 when
  // the class's serials are used up (the object is then deleted).
  Kit::DOHandle Publish(NetObject* object);
  // The object of a handle, or null.
  NetObject* Find(Kit::DOHandle handle) const;
  // Deletes the object of handle; false when there is none.
  bool Delete(Kit::DOHandle handle);
  uint32_t GetCount() const;
  // Marks the object of handle as a duplica of another station's master,
  // as a joined station holds it; false when there is none.
  bool SetDuplica(Kit::DOHandle handle);
  // Marks it mastered here again (its master role came back).
  bool SetMaster(Kit::DOHandle handle);

 private:
  NetObjectTable() = default;
  struct Impl;
  Impl* impl_ = nullptr;
};

// An object of the table by handle. Resolving records
// Kit::DORef::kErrNotFound when the handle names no object and
// Kit::DORef::kErrMismatchedType when the object is not of the asked class,
// and answers null.
class NetObjectRef {
 public:
  explicit NetObjectRef(Kit::DOHandle handle) : handle_(handle) {}
  NetObjectRef(const NetObjectRef&) = delete;
  NetObjectRef& operator=(const NetObjectRef&) = delete;

  NetObject* Resolve(const NetObjectClass& objectClass) const;
  template <class T>
  T* As() const {
    return static_cast<T*>(Resolve(T::Class()));
  }
  Kit::DOHandle GetHandle() const { return handle_; }

 private:
  Kit::DOHandle handle_;
};

}  // namespace game
