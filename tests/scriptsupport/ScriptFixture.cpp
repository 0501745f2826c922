#include "scriptsupport/ScriptFixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/SymbolManager.h"
#include "platform/StreamManager.h"
#include "script/ScriptGroup.h"
#include "script/ScriptPackage.h"
#include "support/EeRunner.h"

namespace script_fixture {

std::string ReadSampleScript(const char* name) {
  namespace fs = std::filesystem;
  const fs::path path =
      fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path() / "data" / "scripts" / name;
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int Refs(uint16_t index) {
  const vrk::SymbolEntry* e = vrk::SymbolManager::s_instance ? vrk::SymbolManager::s_instance->GetEntry(index) : nullptr;
  return e && e->name ? e->refs : 0;
}

EeBlock::EeBlock(uint32_t bytes, uint8_t fill) : block_(bytes), p(reinterpret_cast<int32_t*>(block_.p)) {
  if (fill != 0) std::memset(p, fill, bytes);
}

Body::Body(const std::vector<uint8_t>& bytes, const std::vector<std::string>& locals)
    : input(bytes.data(), static_cast<uint32_t>(bytes.size())) {
  for (const std::string& name : locals) table.Add(vrk::Symbol(name.c_str()));
  input.SetSymbolTable(&table);
}
Body::~Body() { input.SetSymbolTable(nullptr); }

tools::AssembledScripts Assemble(const std::string& source) {
  tools::AssembledScripts scripts;
  std::string error;
  EXPECT_TRUE(tools::AssembleScripts(source, &scripts, &error)) << error;
  return scripts;
}

::ResourceType* TypeFor(const vrk::ScriptVM& vm, const tools::ChunkFileResource& chunk) {
  if (chunk.tag == "bpackage") return static_cast<::ResourceType*>(vm.GetPackageType());
  return static_cast<::ResourceType*>(vm.GetGroupType());
}

vrk::RefObject* ReadOnEe(::ResourceType* type, vrk::ResourceInput& input, const vrk::Symbol& name) {
  vrk::RefObject* result = nullptr;
  console::test::RunOnEe([&] { result = type->Read(input, name); });
  return result;
}

vrk::ScriptClass* FindClass(const char* package, const char* name) {
  return vrk::ScriptPackage::FindClass(vrk::Symbol(package), vrk::Symbol(name));
}

vrk::ScriptFunction* FindFunction(vrk::ScriptClass* cls, const char* name) {
  for (; cls; cls = cls->GetParent()) {
    for (vrk::ScriptFunction& f : cls->Functions()) {
      if (f.declaration && std::strcmp(f.declaration->name.GetKey().GetText(), name) == 0) return &f;
    }
  }
  ADD_FAILURE() << "no function " << name;
  return nullptr;
}

int FindVarOffset(const vrk::ScriptObject* o, const char* name) {
  for (const vrk::ScriptClass* c = o->GetClass(); c; c = c->GetParent()) {
    for (const vrk::ScriptVariable& v : c->Variables()) {
      if (std::strcmp(vrk::SymbolManager::s_instance->GetName(v.GetNameIndex()), name) == 0) return v.GetOffset();
    }
  }
  ADD_FAILURE() << "no variable " << name;
  return -1;
}

void ScriptFixture::OpenScripts(bool withStreamManager) {
  ownStreamManager_ = withStreamManager && GetStreamManager() == nullptr;
  if (ownStreamManager_) CreateStreamManager();
  ASSERT_EQ(vrk::GarbageCollector::Get(), nullptr);
  vrk::GarbageCollector::Create();
  vm_ = vrk::RefPtr<vrk::ScriptVM>(new vrk::ScriptVM);
  scratchTop_ = vrk::ScriptScratch::GetTop();
}

void ScriptFixture::CloseScripts() {
  EXPECT_EQ(vrk::ScriptScratch::GetTop(), scratchTop_);
  EXPECT_EQ(vrk::GetActiveExecDepth(), 0);
  // Tests that update execs directly free what was released meanwhile.
  vrk::DrainPendingReleases();
  for (vrk::GCObject* o : pinned_) vrk::GarbageCollector::Unpin(o);
  pinned_.clear();
  vrk::GarbageCollector::Get()->Collect();
  loaded_.clear();  // unbinds the classes
  vrk::GarbageCollector::Get()->Collect();
  EXPECT_EQ(vrk::GarbageCollector::Destroy(), 1);
  vm_ = vrk::RefPtr<vrk::ScriptVM>();
  if (ownStreamManager_) DestroyStreamManager();
  ownStreamManager_ = false;
}

vrk::RefObject* ScriptFixture::ReadChunk(const tools::ChunkFileResource& chunk) {
  Body body(chunk);
  return ReadOnEe(TypeFor(*vm_, chunk), body.input, vrk::Symbol(chunk.name.c_str()));
}

void ScriptFixture::Load(const std::string& source) {
  tools::AssembledScripts scripts;
  std::string error;
  ASSERT_TRUE(tools::AssembleScripts(source, &scripts, &error)) << error;
  for (const tools::ChunkFileResource& chunk : scripts.chunks) {
    vrk::RefObject* result = ReadChunk(chunk);
    ASSERT_NE(result, nullptr) << "chunk " << chunk.tag << " " << chunk.name;
    loaded_.emplace_back(result);
  }
}

std::string ScriptFixture::LoadReporting(const std::string& source) {
  const tools::AssembledScripts scripts = Assemble(source);
  testing::internal::CaptureStderr();
  for (const tools::ChunkFileResource& chunk : scripts.chunks) {
    if (vrk::RefObject* result = ReadChunk(chunk)) loaded_.emplace_back(result);
  }
  return testing::internal::GetCapturedStderr();
}

vrk::ScriptClass* ScriptFixture::Class(const char* package, const char* name) {
  vrk::ScriptClass* cls = FindClass(package, name);
  EXPECT_NE(cls, nullptr) << name;
  return cls;
}

uint8_t* ScriptFixture::VarAddress(const vrk::ScriptObject* o, const char* name) {
  const int offset = FindVarOffset(o, name);
  return offset >= 0 ? o->GetInstanceData() + offset : nullptr;
}

int32_t ScriptFixture::Var(const vrk::ScriptObject* o, const char* name) {
  int32_t w = 0;
  if (const uint8_t* p = VarAddress(o, name)) std::memcpy(&w, p, 4);
  return w;
}

void ScriptFixture::SetVar(vrk::ScriptObject* o, const char* name, int32_t value) {
  if (uint8_t* p = VarAddress(o, name)) std::memcpy(p, &value, 4);
}

vrk::ScriptObject* ScriptFixture::Make(vrk::ScriptClass* cls) {
  vrk::ScriptObject* o = cls ? cls->CreateObject() : nullptr;
  EXPECT_NE(o, nullptr);
  Pin(o);
  return o;
}

vrk::ScriptExec* ScriptFixture::Start(vrk::ScriptObject* o, const char* name) {
  auto* exec = new vrk::ScriptExec(o, Function(o, name), 0, nullptr, nullptr);
  Pin(exec);
  return exec;
}

void ScriptFixture::Pin(vrk::GCObject* o) {
  if (o == nullptr) return;
  vrk::GarbageCollector::Pin(o);
  pinned_.push_back(o);
}

void ScriptFixture::Unpin(vrk::GCObject* o) {
  for (size_t i = 0; i < pinned_.size(); ++i) {
    if (pinned_[i] != o) continue;
    vrk::GarbageCollector::Unpin(o);
    pinned_.erase(pinned_.begin() + static_cast<long>(i));
    return;
  }
}

}  // namespace script_fixture
