// Data records: the base of the polymorphic records that services exchange
// without knowing their class (the game derives its account records from
// it), and the program's adapter that registers their prototypes and
// streams them (see AnyObjectAdapter.h for the wire form).
#pragma once
#include "kit/Core/MemoryManager.h"
#include "kit/Core/String.h"
#include "kit/Plugins/Message.h"
#include "kit/Services/AnyObjectAdapter.h"

namespace Kit {

// The base record: type name "Data", no members. A derived class overrides
// every operation; its Clone must give a record of its own type name, or
// the class cannot be registered.
class Data : public RootObject {
 public:
  virtual ~Data() = default;
  // A new, empty record of the same class.
  virtual Data* Clone() const;
  virtual String GetTypeName() const { return String("Data"); }
  // True for the own type name.
  virtual bool IsA(const String& name) const { return name == "Data"; }
  // True for the own type name and those of the bases.
  virtual bool IsAKindOf(const String& name) const { return name == "Data"; }
  // Writes (reads) the members, the base's first.
  virtual bool AddToMessage(Message& message) const {
    (void)message;
    return true;
  }
  virtual bool ExtractFromMessage(Message& message) {
    (void)message;
    return true;
  }
};

using AnyDataHolder = AnyObjectHolder<Data, String>;

// The program's one registry of data prototypes. A type without a
// prototype is not received: no dynamic stand-in is registered here.
class AnyDataAdapter : public AnyObjectAdapter<Data, String> {
 public:
  static AnyDataAdapter& GetInstance();

 private:
  AnyDataAdapter() : AnyObjectAdapter("Data", nullptr) {}
};

}  // namespace Kit
