// What the script and natives tests share: assembled scripts read as the
// chunk-file loader hands them to the VM's resource types, classes,
// functions and variables found by name, objects and execs kept alive by
// pins for a test, words of EE memory, float bits and symbol reference
// counts. ScriptFixture gives a test a collector and a VM of its own and
// checks on the way out that the run left nothing behind.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/GarbageCollector.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/Symbol.h"
#include "foundation/SymbolTable.h"
#include "platform/ResourceType.h"
#include "script/ScriptClass.h"
#include "script/ScriptExec.h"
#include "script/ScriptObject.h"
#include "script/ScriptVM.h"
#include "support/EngineBlock.h"
#include "tools/ChunkFileWriter.h"
#include "tools/ScriptAssembler.h"

namespace script_fixture {

// The engine's names that script tests use throughout: a test takes them
// with the helpers below through `using namespace script_fixture;`.
using vrk::GarbageCollector;
using vrk::RefObject;
using vrk::RefPtr;
using vrk::ScriptClass;
using vrk::ScriptExec;
using vrk::ScriptFunction;
using vrk::ScriptObject;
using vrk::ScriptTask;
using vrk::Symbol;

// The text of data/scripts/<name> in the checkout (the build folder, whose
// bin/ holds the test, lies inside it); a failure when it cannot be read.
std::string ReadSampleScript(const char* name);

// A float's bits as an argument or result slot holds them, and back.
inline int32_t FloatBits(float f) {
  int32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}
inline float AsFloat(int32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}
inline float AsFloat(const int32_t* w) { return AsFloat(*w); }

// Current reference count of a live symbol (0 for the empty one or a freed
// entry).
int Refs(uint16_t index);
inline int Refs(const vrk::Symbol& s) { return Refs(s.GetIndex()); }

// A block of EE memory (arguments, results, values), every byte set to fill.
class EeBlock {
 public:
  explicit EeBlock(uint32_t bytes = 64, uint8_t fill = 0);
  template <class T>
  T* As() {
    return reinterpret_cast<T*>(p);
  }

 private:
  console::test::EngineBlock block_;  // before p, which points into it

 public:
  int32_t* const p;
};

// A chunk body in a memory input whose symbol table is the chunk's local
// list, as the chunk-file loader hands bodies to resource types.
struct Body {
  Body(const std::vector<uint8_t>& bytes, const std::vector<std::string>& locals);
  explicit Body(const tools::ChunkFileResource& chunk) : Body(chunk.body, chunk.locals) {}
  ~Body();
  Body(const Body&) = delete;
  Body& operator=(const Body&) = delete;

  vrk::SymbolTable table;
  vrk::MemoryInputStream input;
};

// Assembles source; the test fails on an error.
tools::AssembledScripts Assemble(const std::string& source);

// The VM's resource type that reads an assembled chunk ("bpackage" or
// "bscripts").
::ResourceType* TypeFor(const vrk::ScriptVM& vm, const tools::ChunkFileResource& chunk);

// Reads a chunk through its type on the EE: a group's loader measures its
// time budget with the EE's cycle counter, which only EE code reads.
vrk::RefObject* ReadOnEe(::ResourceType* type, vrk::ResourceInput& input, const vrk::Symbol& name);

// The class of the package, or null.
vrk::ScriptClass* FindClass(const char* package, const char* name);
// The function named name of cls or of its nearest ancestor that has one.
vrk::ScriptFunction* FindFunction(vrk::ScriptClass* cls, const char* name);
// The offset of the variable named name in o's class chain (-1 when missing).
int FindVarOffset(const vrk::ScriptObject* o, const char* name);

// A collector and a VM of the test's own, and the scripts, objects and execs
// the test loads and makes. Fixtures that set up more call OpenScripts and
// CloseScripts from their own SetUp and TearDown.
class ScriptFixture : public ::testing::Test {
 protected:
  void SetUp() override { OpenScripts(); }
  void TearDown() override { CloseScripts(); }

  // Creates the collector and the VM (and a stream manager when asked and
  // none runs).
  void OpenScripts(bool withStreamManager = false);
  // Every run must have given its scratch areas back and left the
  // active-exec stack empty; the pinned objects and loaded scripts go, and
  // nothing may be left reachable when the collector closes.
  void CloseScripts();

  // Assembles source and reads every chunk; the test fails on any error.
  void Load(const std::string& source);
  // Assembles source and reads every chunk, keeping what loads; returns
  // what was reported meanwhile.
  std::string LoadReporting(const std::string& source);
  // Reads one chunk through its type on the EE.
  vrk::RefObject* ReadChunk(const tools::ChunkFileResource& chunk);

  static vrk::ScriptClass* Find(const char* package, const char* name) { return FindClass(package, name); }
  // The class of the package; the test fails when there is none.
  static vrk::ScriptClass* Class(const char* package, const char* name);
  static vrk::ScriptFunction* Function(vrk::ScriptClass* cls, const char* name) { return FindFunction(cls, name); }
  static vrk::ScriptFunction* Function(vrk::ScriptObject* o, const char* name) {
    return FindFunction(o->GetClass(), name);
  }
  static int VarOffset(const vrk::ScriptObject* o, const char* name) { return FindVarOffset(o, name); }
  // Where the variable lives in o's instance data (null when missing).
  static uint8_t* VarAddress(const vrk::ScriptObject* o, const char* name);
  static int32_t Var(const vrk::ScriptObject* o, const char* name);
  static void SetVar(vrk::ScriptObject* o, const char* name, int32_t value);

  // A new object of cls, pinned for the test.
  vrk::ScriptObject* Make(vrk::ScriptClass* cls);
  // A new exec running name on o, pinned for the test.
  vrk::ScriptExec* Start(vrk::ScriptObject* o, const char* name);
  // Kept alive until Unpin or the end of the test.
  void Pin(vrk::GCObject* o);
  void Unpin(vrk::GCObject* o);

  vrk::RefPtr<vrk::ScriptVM> vm_;
  std::vector<vrk::RefPtr<vrk::RefObject>> loaded_;
  std::vector<vrk::GCObject*> pinned_;
  uint32_t scratchTop_ = 0;  // the scratch top when the test began

 private:
  bool ownStreamManager_ = false;
};

}  // namespace script_fixture
