// Records of a polymorphic family that services exchange without knowing
// their class: an owning holder of one record, and the adapter that is both
// the registry of the family's prototypes (one per type name) and the
// streaming of a holder.
//
// A holder travels as the record's type name (a kit string), a u32 byte
// count N, then N bytes: a whole nested message (its 4-byte header, holding
// N - 4, and what the record's AddToMessage wrote). A received holder is
// rebuilt by cloning the prototype registered under its type name; a type
// without one comes back as a clone of the family's dynamic prototype
// named after it, when the family has one, else as nothing (the block is
// skipped).
//
// T offers Clone, GetTypeName, AddToMessage and ExtractFromMessage and is a
// kit object (deleted through its virtual destructor).
#pragma once
#include <cstdint>
#include <vector>

#include "kit/Core/Buffer.h"
#include "kit/Core/CriticalSection.h"
#include "kit/Core/Log.h"
#include "kit/Core/String.h"
#include "kit/Plugins/Message.h"

namespace Kit {

// Owns one record, or none. Moving hands the record on; copies are refused,
// so two holders never own the same record.
template <class T, class Key = String>
class AnyObjectHolder {
 public:
  AnyObjectHolder() = default;
  explicit AnyObjectHolder(T* object) : object_(object) {}
  AnyObjectHolder(AnyObjectHolder&& other) noexcept : object_(other.Release()) {}
  AnyObjectHolder& operator=(AnyObjectHolder&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  AnyObjectHolder(const AnyObjectHolder&) = delete;
  AnyObjectHolder& operator=(const AnyObjectHolder&) = delete;
  ~AnyObjectHolder() { Reset(); }

  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Deletes what was held and holds object instead.
  void Reset(T* object = nullptr) {
    if (object == object_) return;
    delete object_;
    object_ = object;
  }
  T* Release() {
    T* out = object_;
    object_ = nullptr;
    return out;
  }

 private:
  T* object_ = nullptr;
};

namespace ServiceWire {

// A kit string; a null text (length 0) reads as empty. False only when the
// string does not read.
bool ExtractText(Message& message, String& text);
// A u32 element count; false when elements of at least minSize bytes each
// could not all fit in the rest of the message.
bool ExtractCount(Message& message, uint32_t& count, uint32_t minSize);
// Copies what is left of a reply into into, an empty outgoing message,
// and makes into readable from its first byte.
bool TakeRest(MessageReader& reply, Message& into);
// A message's bytes after its header, as a transport sends them.
Buffer PayloadOf(const Message& message);

}  // namespace ServiceWire

template <class T, class Key = String>
class AnyObjectAdapter : public RootObject {
 public:
  using Holder = AnyObjectHolder<T, Key>;
  AnyObjectAdapter(const AnyObjectAdapter&) = delete;
  AnyObjectAdapter& operator=(const AnyObjectAdapter&) = delete;
  // The prototypes are left alone: an adapter lives as long as the program,
  // and at its end the kit's memory may be gone already.
  virtual ~AnyObjectAdapter() = default;

  // Writes a holder of object; false for no object (an empty holder has no
  // wire form) or a message that cannot grow.
  virtual bool AddToMessage(Message& message, const T* object) {
    if (object == nullptr) return false;
    Message nested;
    if (!object->AddToMessage(nested)) return false;
    return message.AddString(object->GetTypeName()) && message.AddUInt32(nested.GetBuffer()->GetSize()) &&
           message.AddBuffer(nested);
  }
  // Reads a holder into holder (which lets go of what it held). A type
  // with no prototype and no dynamic stand-in leaves holder empty and
  // answers true; a block that does not fit the message or whose record
  // does not read leaves it empty and answers false.
  virtual bool ExtractFromMessage(Message& message, Holder& holder) {
    holder.Reset();
    String name;
    uint32_t size = 0;
    if (!ServiceWire::ExtractText(message, name) || !message.ExtractUInt32(size)) return false;
    if (size > message.GetBytesLeft() || size < Message::kHeaderSize) {
      EventLog::Log(EventLog::kWarning, "Dropped a %s %s of %u bytes with %u left", kind_, name.CStr(), size,
                    message.GetBytesLeft());
      return false;
    }
    auto* bytes = new Buffer(size);
    if (!bytes->SetSize(size) || !message.ExtractUInt8Array(bytes->GetData(), size)) {
      delete bytes;
      return false;
    }
    Message nested(bytes);
    if (nested.GetDeclaredLength() != size - Message::kHeaderSize) {
      EventLog::Log(EventLog::kWarning, "Dropped a %s %s whose block declares %u bytes of %u", kind_, name.CStr(),
                    nested.GetDeclaredLength(), size - Message::kHeaderSize);
      return false;
    }
    T* object = CreateObject(name);
    if (object == nullptr) return true;
    if (!object->ExtractFromMessage(nested)) {
      EventLog::Log(EventLog::kWarning, "Dropped a %s %s that does not read", kind_, name.CStr());
      delete object;
      return false;
    }
    holder.Reset(object);
    return true;
  }

  // Takes prototype (the adapter owns it from then on) unless a prototype
  // of its type name is registered already or its clones carry another
  // name; false leaves it with the caller.
  bool RegisterPrototype(T* prototype) {
    if (prototype == nullptr) return false;
    Hold hold(lock_);
    const Key name = prototype->GetTypeName();
    if (FindLocked(name) != nullptr) return false;
    T* test = prototype->Clone();
    const bool valid = test != nullptr && test->GetTypeName() == name;
    delete test;
    if (!valid) {
      EventLog::Log(EventLog::kWarning, "Prototype for %s %s wasn't registered.  It produces invalid clones", kind_,
                    name.CStr());
      return false;
    }
    prototypes_.push_back(prototype);
    return true;
  }
  // Deletes the first prototype of that name; false when there is none.
  bool UnregisterPrototype(const Key& name) {
    Hold hold(lock_);
    for (auto it = prototypes_.begin(); it != prototypes_.end(); ++it) {
      if (!((*it)->GetTypeName() == name)) continue;
      T* prototype = *it;
      prototypes_.erase(it);
      delete prototype;
      return true;
    }
    return false;
  }
  void UnregisterAllPrototypes() {
    Hold hold(lock_);
    while (!prototypes_.empty()) UnregisterPrototype(prototypes_.front()->GetTypeName());
  }
  T* FindPrototype(const Key& name) {
    Hold hold(lock_);
    return FindLocked(name);
  }
  uint32_t GetPrototypeCount() {
    Hold hold(lock_);
    return static_cast<uint32_t>(prototypes_.size());
  }
  // A new record of the type name: a clone of its prototype, else the
  // dynamic stand-in named after it, else none (reported).
  T* CreateObject(const Key& name) {
    Hold hold(lock_);
    if (T* prototype = FindLocked(name)) return prototype->Clone();
    T* dynamic = dynamicName_ != nullptr ? FindLocked(Key(dynamicName_)) : nullptr;
    if (dynamic == nullptr) {
      EventLog::Log(EventLog::kWarning, "Prototype for %s of type %s wasn't found", kind_, name.CStr());
      return nullptr;
    }
    T* object = dynamic->Clone();
    if (object != nullptr) NameDynamic(object, name);
    return object;
  }

 protected:
  // kind names the family in reports ("gathering"); dynamicName is the
  // type name of its dynamic stand-in, or null when it has none.
  AnyObjectAdapter(const char* kind, const char* dynamicName) : kind_(kind), dynamicName_(dynamicName) {}
  // Names a clone of the dynamic prototype after the type it stands for.
  virtual void NameDynamic(T* object, const Key& name) {
    (void)object;
    (void)name;
  }

 private:
  struct Hold {
    explicit Hold(CriticalSection& lock) : lock(lock) { lock.Enter(); }
    ~Hold() { lock.Leave(); }
    CriticalSection& lock;
  };
  T* FindLocked(const Key& name) const {
    for (T* prototype : prototypes_)
      if (prototype->GetTypeName() == name) return prototype;
    return nullptr;
  }

  const char* kind_;
  const char* dynamicName_;
  CriticalSection lock_;
  std::vector<T*> prototypes_;
};

}  // namespace Kit
