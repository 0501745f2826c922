// Helpers of the script tests: classes with variables, and a value type
// that records what is done to its values.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "script/NativeType.h"
#include "script/ScriptClass.h"
#include "script/ScriptType.h"

namespace script_test {

inline vrk::RefPtr<vrk::ScriptClass> MakeClass(const char* name, uint16_t instanceSize,
                                                vrk::ScriptClass* parent = nullptr) {
  vrk::RefPtr<vrk::ScriptClass> cls(new vrk::ScriptClass(vrk::Symbol(name)));
  cls->SetInstanceSize(instanceSize);
  cls->SetParent(parent);
  return cls;
}

inline vrk::ScriptType Basic(vrk::ScriptKind kind) {
  vrk::ScriptType t;
  t.SetKind(kind);
  return t;
}

// An array of count elements of element.
inline vrk::ScriptType ArrayOf(const vrk::ScriptType& element, uint32_t count) {
  vrk::ScriptType t;
  t.SetKind(vrk::ScriptKind::kArray);
  t.SetCount(count);
  vrk::ScriptType* e = vrk::ScriptType::NewElement();
  e->Copy(element);
  t.SetElement(e);
  return t;
}

// A named type resolved to cls (kinds 10 and 11).
inline vrk::ScriptType ClassType(vrk::ScriptKind kind, vrk::ScriptClass* cls, const char* name) {
  vrk::ScriptType t;
  t.SetKind(kind);
  t.SetName(vrk::Symbol(name));
  t.SetClass(cls);
  return t;
}

inline vrk::ScriptVariable& AddVariable(vrk::ScriptClass* cls, const vrk::ScriptType& type, uint16_t offset,
                                        const char* name, uint32_t initial = 0) {
  vrk::ScriptVariable v;
  v.GetType() = type;
  v.SetOffset(offset);
  v.SetName(vrk::Symbol(name));
  v.SetInitialWord(initial);
  cls->Variables().Add(v);
  return cls->Variables().Back();
}

// Values of this type are {int32 value, int32 generation}; the log records
// each operation.
struct ValueLog {
  int constructs = 0;
  int constructsFromConstant = 0;
  int destroys = 0;
  int copies = 0;
  int attaches = 0;
  std::vector<const void*> attachedOwners;
};

class RecordingValueType : public vrk::NativeType {
 public:
  RecordingValueType(const char* package, const char* name, ValueLog* log, uint8_t attach = 0)
      : NativeType(vrk::SymbolPair(vrk::Symbol(package)), vrk::SymbolPair(vrk::Symbol(name)), 8, 4, attach),
        log_(log) {}

  void ConstructValue(void* value, const void* constant) override {
    auto* v = static_cast<int32_t*>(value);
    v[0] = constant ? *static_cast<const int32_t*>(constant) : -1;
    v[1] = 1;
    ++log_->constructs;
    if (constant) ++log_->constructsFromConstant;
  }
  void DestroyValue(void* value) override {
    static_cast<int32_t*>(value)[1] = 0;
    ++log_->destroys;
  }
  void CopyValue(void* destination, const void* source) override {
    static_cast<int32_t*>(destination)[0] = static_cast<const int32_t*>(source)[0];
    ++log_->copies;
  }
  void AttachValue(void*, vrk::ScriptObject* owner, vrk::ScriptFunction*) override {
    ++log_->attaches;
    log_->attachedOwners.push_back(owner);
  }

 private:
  ValueLog* log_;
};

// An assembler body (a line an instruction) with a nop after every
// instruction named in `ops`, so that no two of them run as one step; the
// nops added go into *nops.
inline std::string WithNopsAfter(const char* body, std::initializer_list<const char*> ops, uint32_t* nops = nullptr) {
  std::string out, line;
  uint32_t added = 0;
  for (const char* p = body; *p != '\0'; ++p) {
    line += *p;
    if (*p != '\n') continue;
    out += line;
    const std::string op = line.substr(0, line.find_first_of(" \n"));
    for (const char* o : ops)
      if (op == o) {
        out += "nop\n";
        ++added;
        break;
      }
    line.clear();
  }
  if (nops != nullptr) *nops = added;
  return out;
}

}  // namespace script_test
