// Data records: the base of the polymorphic records that services exchange
// without knowing their class (the game derives its account records from
// it), the stand-in for a received class that has no prototype, and the
// program's adapter that registers their prototypes and streams them (see
// AnyObjectAdapter.h for the wire form).
#pragma once
#include "kit/Core/Buffer.h"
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

// A record of a class unknown here: named after the received type, its
// members kept raw so that it can be sent on unchanged. It reads to the end
// of its message, so it is only ever read from a holder's block. The kit
// registers none by itself: a program that wants unknown records kept
// registers a DynamicData prototype; without one they are dropped.
class DynamicData : public Data {
 public:
  static constexpr const char* kTypeName = "DynamicData";
  // A new, empty stand-in named "DynamicData".
  Data* Clone() const override;
  // The received type's name, or "DynamicData".
  String GetTypeName() const override { return m_typeName; }
  bool IsA(const String& name) const override { return name == kTypeName; }
  bool IsAKindOf(const String& name) const override { return name == kTypeName || Data::IsAKindOf(name); }
  bool AddToMessage(Message& message) const override;
  bool ExtractFromMessage(Message& message) override;

  void SetTypeName(const String& name) { m_typeName = name; }
  const Buffer& GetMembers() const { return m_members; }

 private:
  Buffer m_members{1};
  String m_typeName{kTypeName};
};

using AnyDataHolder = AnyObjectHolder<Data, String>;

// The program's one registry of data prototypes. A type without a
// prototype comes back as a clone of the "DynamicData" prototype named
// after it, when one is registered, else as nothing (logged).
class AnyDataAdapter : public AnyObjectAdapter<Data, String> {
 public:
  // The adapter the service protocols stream any-Data values with; the
  // service clients that carry them set it when they are made.
  static AnyDataAdapter* s_current;
  static AnyDataAdapter& GetInstance();

  // A new record of the type name (see CreateObject).
  Data* CreateData(const String& name) { return CreateObject(name); }

 protected:
  void NameDynamic(Data* object, const String& name) override;

 private:
  AnyDataAdapter() : AnyObjectAdapter("Data", DynamicData::kTypeName) {}
};

}  // namespace Kit
