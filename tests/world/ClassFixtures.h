// Creature classes for the world's tests, built through the data writers:
// class templates ("etpdata"), factories ("cretrfac"), tune and "defintro"
// records, each read by its resource type from a chunk body.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "platform/ResourceType.h"
#include "platform/TuneData.h"
#include "tools/ClassTemplateWriter.h"
#include "tools/CreatureFactoryWriter.h"
#include "tools/TuneDataWriter.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureFactoryType.h"

namespace worldtest {

// The types creature classes are read into: the behaviour registry, class
// templates, tune and "defintro" records and the factories, made and taken
// down in start-up's order (on an EE thread).
inline void CreateClassTypes() {
  vrk::BehaviorRegistry::Create();
  vrk::CreateEtpDataType();
  vrk::CreateTuneDataType();
  vrk::CreateDefIntroType();
  vrk::CreatureFactoryType::Create();
}

inline void DestroyClassTypes() {
  vrk::CreatureFactoryType::Destroy();
  vrk::DestroyDefIntroType();
  vrk::DestroyTuneDataType();
  vrk::DestroyEtpDataType();
  vrk::BehaviorRegistry::Destroy();
}

// A chunk body with the chunk's local list as its symbol table.
struct Body {
  Body(const std::vector<uint8_t>& bytes, const std::vector<std::string>& locals)
      : input(bytes.data(), static_cast<uint32_t>(bytes.size())) {
    for (const auto& name : locals) table.Add(vrk::Symbol(name.c_str()));
    input.SetSymbolTable(&table);
  }
  ~Body() { input.SetSymbolTable(nullptr); }
  vrk::SymbolTable table;
  vrk::MemoryInputStream input;
};

// Reads records into their types and holds them for the test.
class ClassLoader {
 public:
  void Template(const std::string& name, const tools::ClassTemplate& t) {
    std::vector<std::string> locals;
    tools::ResourceWriter w;
    tools::AppendClassTemplate(w, t, locals);
    Body body(w.Data(), locals);
    vrk::RefObject* r = vrk::GetEtpDataType()->Read(body.input, vrk::Symbol(name.c_str()));
    ASSERT_NE(r, nullptr) << name;
    held.emplace_back(r);
  }
  // A "tunedata" or "defintro" record holding data.
  vrk::TuneData* Tune(ResourceType* type, const std::string& name, std::vector<uint8_t> data) {
    tools::TuneRecord record;
    record.data = std::move(data);
    std::vector<std::string> locals;
    tools::ResourceWriter w;
    tools::AppendTuneRecord(w, record, locals);
    Body body(w.Data(), locals);
    vrk::RefObject* r = type->Read(body.input, vrk::Symbol(name.c_str()));
    held.emplace_back(r);
    return static_cast<vrk::TuneData*>(r);
  }
  vrk::CreatureFactory* Factory(const std::string& name) {
    std::vector<std::string> locals;
    tools::ResourceWriter w;
    tools::AppendCreatureFactoryRecord(w, name, locals);
    Body body(w.Data(), locals);
    auto* f = static_cast<vrk::CreatureFactory*>(
        vrk::CreatureFactoryType::Get()->Read(body.input, vrk::Symbol(name.c_str())));
    if (f) held.emplace_back(f);
    return f;
  }
  // The template, then the factory built from it.
  vrk::CreatureFactory* Class(const std::string& name, const tools::ClassTemplate& t) {
    Template(name, t);
    return Factory(name);
  }

  std::vector<vrk::RefPtr<vrk::RefObject>> held;
};

}  // namespace worldtest
