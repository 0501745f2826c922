#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "DDLModel.h"

namespace ddlgen {
namespace {

struct Prim {
  const char* cpp;
  const char* add;
  const char* extract;
  int size;
};

const std::map<std::string, Prim> kPrims = {
    {"int8", {"int8_t", "AddInt8", "ExtractInt8", 1}},       {"uint8", {"uint8_t", "AddUInt8", "ExtractUInt8", 1}},
    {"bool", {"bool", "AddBool", "ExtractBool", 1}},         {"int16", {"int16_t", "AddInt16", "ExtractInt16", 2}},
    {"uint16", {"uint16_t", "AddUInt16", "ExtractUInt16", 2}}, {"int32", {"int32_t", "AddInt32", "ExtractInt32", 4}},
    {"uint32", {"uint32_t", "AddUInt32", "ExtractUInt32", 4}}, {"int64", {"int64_t", "AddInt64", "ExtractInt64", 8}},
    {"float", {"float", "AddFloat", "", 4}},                 {"dohandle", {"Kit::DOHandle", "", "", 4}},
    {"string", {"Kit::String", "", "", 2}},
};

TypeSpec Primitive(const std::string& name) {
  TypeSpec t;
  t.name = name;
  return t;
}

std::string Cpp(const TypeSpec& t) {
  switch (t.kind) {
    case TypeSpec::kPrimitive: return kPrims.at(t.name).cpp;
    case TypeSpec::kClass: return t.name;
    case TypeSpec::kFixed: return "std::array<" + Cpp(*t.element) + ", " + std::to_string(t.count) + ">";
    case TypeSpec::kArray: return "std::vector<" + Cpp(*t.element) + ">";
    case TypeSpec::kMap: return "std::map<" + Cpp(*t.key) + ", " + Cpp(*t.element) + ">";
  }
  return "";
}

std::string MinSize(const TypeSpec& t) {
  if (t.kind == TypeSpec::kPrimitive) return std::to_string(kPrims.at(t.name).size);
  if (t.kind == TypeSpec::kClass) return t.name + "::kMinWireSize";
  return "4";
}

// Statements that append x to message m, each "ok = ok && ...".
void Write(std::ostream& o, const TypeSpec& t, const std::string& x, const std::string& in, int depth) {
  const std::string e = "e" + std::to_string(depth);
  switch (t.kind) {
    case TypeSpec::kPrimitive:
      if (t.name == "dohandle") o << in << "ok = ok && m.AddUInt32(" << x << ".GetValue());\n";
      else if (t.name == "string") o << in << "ok = ok && m.AddString(" << x << ");\n";
      else o << in << "ok = ok && m." << kPrims.at(t.name).add << "(" << x << ");\n";
      return;
    case TypeSpec::kClass: o << in << "ok = ok && " << x << ".Write(m);\n"; return;
    case TypeSpec::kFixed:
      o << in << "for (const auto& " << e << " : " << x << ") {\n";
      Write(o, *t.element, e, in + "  ", depth + 1);
      o << in << "}\n";
      return;
    case TypeSpec::kArray:
      o << in << "ok = ok && m.AddInt32(static_cast<int32_t>(" << x << ".size()));\n";
      o << in << "for (const auto& " << e << " : " << x << ") {\n";
      Write(o, *t.element, e, in + "  ", depth + 1);
      o << in << "}\n";
      return;
    case TypeSpec::kMap:
      o << in << "ok = ok && m.AddInt32(static_cast<int32_t>(" << x << ".size()));\n";
      o << in << "for (const auto& " << e << " : " << x << ") {\n";
      Write(o, *t.key, e + ".first", in + "  ", depth + 1);
      Write(o, *t.element, e + ".second", in + "  ", depth + 1);
      o << in << "}\n";
      return;
  }
}

// Statements that read x from message m, returning false on a fault.
void Read(std::ostream& o, const TypeSpec& t, const std::string& x, const std::string& in, int depth) {
  const std::string d = std::to_string(depth);
  switch (t.kind) {
    case TypeSpec::kPrimitive:
      if (t.name == "dohandle") o << in << "if (!ddl::ReadHandle(m, " << x << ")) return false;\n";
      else if (t.name == "string") o << in << "if (!ddl::ReadString(m, " << x << ")) return false;\n";
      else if (t.name == "float") o << in << "if (!Kit::ExtractFiniteFloat(m, " << x << ")) return false;\n";
      else o << in << "if (!m." << kPrims.at(t.name).extract << "(" << x << ")) return false;\n";
      return;
    case TypeSpec::kClass: o << in << "if (!" << x << ".Read(m)) return false;\n"; return;
    case TypeSpec::kFixed:
      o << in << "for (auto& e" << d << " : " << x << ") {\n";
      Read(o, *t.element, "e" + d, in + "  ", depth + 1);
      o << in << "}\n";
      return;
    case TypeSpec::kArray:
      o << in << "{\n" << in << "  int32_t n" << d << " = 0;\n";
      o << in << "  if (!ddl::ReadCount(m, n" << d << ", " << MinSize(*t.element) << ")) return false;\n";
      o << in << "  " << x << ".assign(static_cast<size_t>(n" << d << "), " << Cpp(*t.element) << "{});\n";
      o << in << "  for (auto& e" << d << " : " << x << ") {\n";
      Read(o, *t.element, "e" + d, in + "    ", depth + 1);
      o << in << "  }\n" << in << "}\n";
      return;
    case TypeSpec::kMap:
      o << in << "{\n" << in << "  int32_t n" << d << " = 0;\n";
      o << in << "  if (!ddl::ReadCount(m, n" << d << ", " << MinSize(*t.key) << " + " << MinSize(*t.element)
        << ")) return false;\n";
      o << in << "  " << x << ".clear();\n";
      o << in << "  for (int32_t i" << d << " = 0; i" << d << " < n" << d << "; ++i" << d << ") {\n";
      o << in << "    " << Cpp(*t.key) << " k" << d << "{};\n";
      o << in << "    " << Cpp(*t.element) << " v" << d << "{};\n";
      Read(o, *t.key, "k" + d, in + "    ", depth + 1);
      Read(o, *t.element, "v" + d, in + "    ", depth + 1);
      o << in << "    " << x << "[k" << d << "] = v" << d << ";\n";
      o << in << "  }\n" << in << "}\n";
      return;
  }
}

// The trace of one field; false when the field is not printable.
bool Trace(std::ostream& o, const Field& f, const std::string& x, const std::string& in) {
  if (f.type.kind != TypeSpec::kPrimitive) return false;
  const std::string& n = f.type.name;
  if (n == "int8") o << in << "out = \"N/A\";\n";
  else if (n == "uint32") o << in << "out.Format(\"%u\", static_cast<unsigned>(" << x << "));\n";
  else if (n == "int64") o << in << "out.Format(\"%lld\", static_cast<long long>(" << x << "));\n";
  else if (n == "float") o << in << "out.Format(\"%f\", static_cast<double>(" << x << "));\n";
  else if (n == "dohandle") o << in << "ddl::FormatHandle(" << x << ", out);\n";
  else if (n == "string") o << in << "out.Format(\"%s\", " << x << ".CStr());\n";
  else o << in << "out.Format(\"%d\", static_cast<int>(" << x << "));\n";
  return true;
}

std::string Init(const Field& f) {
  if (f.init.empty()) {
    if (f.type.kind == TypeSpec::kFixed) return " = {}";
    if (f.type.kind == TypeSpec::kPrimitive && f.type.name != "string" && f.type.name != "dohandle") return " = {}";
    return "";
  }
  if (f.type.kind == TypeSpec::kFixed) {
    std::string s = " = {{";
    for (int i = 0; i < f.type.count; ++i) s += (i ? ", " : "") + f.init;
    return s + "}}";
  }
  if (f.type.name == "float") return " = " + f.init + (f.init.find('.') == std::string::npos ? ".0f" : "f");
  return " = " + f.init;
}

std::string BaseObjectPart(const std::string& base) { return base == "RootDO" ? "Kit::_DO_RootDO" : "Kit::_DO_" + base; }
std::string BaseDescriptor(const std::string& base) { return base == "RootDO" ? "Kit::_DOC_RootDO" : "Kit::_DOC_" + base; }
std::string BaseClass(const std::string& base) { return base == "RootDO" ? "Kit::RootDO" : "::" + base; }
std::string Source(const DOClassDecl& c) { return "src/net/ddl/ps2/" + c.name + "DDL"; }

// The argument as the stub takes it and as the receiver gets it.
std::string StubArg(const Field& a) {
  const std::string t = Cpp(a.type);
  if (a.type.kind == TypeSpec::kPrimitive && a.type.name != "string" && a.type.name != "dohandle") return t + " " + a.name;
  return "const " + t + "& " + a.name;
}
std::string ReceiverArg(const Field& a) {
  const std::string t = Cpp(a.type);
  if (a.type.kind == TypeSpec::kPrimitive && a.type.name != "string" && a.type.name != "dohandle") return t + " " + a.name;
  if (a.type.name == "dohandle") return t + "& " + a.name;
  return "const " + t + "& " + a.name;
}
std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + v[i];
  return s;
}

void EmitType(std::ostream& h, std::ostream& s, const DataSetType& t) {
  if (t.extrapolated) {
    // The kit's type; the game adds its counters and its trace.
    h << "using " << t.name << " = Kit::" << t.name << ";\n";
    h << "struct " << t.name << "Type {\n";
    h << "  static Kit::DataSetPerfCounters s_counters;\n  static uint8_t s_declared;\n";
    h << "  static bool DeclareDataSetType(uint32_t phase) { return ddl::DeclareCounters(s_counters, s_declared, phase); }\n";
    h << "  static bool FormatVariable(const " << t.name << "& ds, const Kit::String& name, Kit::String& out);\n";
    h << "  static constexpr const char* kComponents[] = {";
    for (size_t i = 0; i < t.fields.size(); ++i) h << (i ? ", " : "") << "\"" << t.fields[i].name << "\"";
    h << "};\n};\n\n";
    s << "bool " << t.name << "Type::FormatVariable(const " << t.name
      << "& ds, const Kit::String& name, Kit::String& out) {\n";
    for (size_t i = 0; i < t.fields.size(); ++i)
      s << "  if (name == \"" << t.fields[i].name << "\") {\n    out.Format(\"%d\", static_cast<int>(ds.m_values[" << i
        << "]));\n    return true;\n  }\n";
    s << "  return false;\n}\n\n";
    return;
  }
  h << "struct " << t.name << " : Kit::DataSetBase {\n";
  for (const Field& f : t.fields) h << "  " << Cpp(f.type) << " " << f.name << Init(f) << ";\n";
  if (t.changed) {
    h << "  // Raised by the master's code after a change; never sent.\n  uint8_t m_byChanged = 0;\n";
    h << "  bool MarkChanged() {\n    m_byChanged = 1;\n    return true;\n  }\n";
    h << "  void ClearChanged() { m_byChanged = 0; }\n";
  }
  if (t.counted) {
    h << "  static Kit::DataSetPerfCounters s_counters;\n  static uint8_t s_declared;\n";
    h << "  static bool DeclareDataSetType(uint32_t phase) { return ddl::DeclareCounters(s_counters, s_declared, phase); }\n";
  }
  h << "  bool FormatVariable(const Kit::String& name, Kit::String& out) const;\n";
  h << "  bool Write(Kit::Message& m) const;\n";
  h << "  // Stops at the first field that does not read.\n  bool Read(Kit::Message& m);\n";
  h << "  void AddToMessage(Kit::Message& m, const Kit::Time&, bool) const { Write(m); }\n";
  h << "  void ExtractFromMessage(Kit::Message& m) { Read(m); }\n";
  h << "  bool operator==(const " << t.name << "& o) const {\n    return true";
  for (const Field& f : t.fields) h << " && " << f.name << " == o." << f.name;
  h << ";\n  }\n};\n\n";

  s << "bool " << t.name << "::FormatVariable(const Kit::String& name, Kit::String& out) const {\n";
  for (const Field& f : t.fields) {
    std::ostringstream body;
    const bool printable = Trace(body, f, f.name, "    ");
    s << "  if (name == \"" << f.name << "\") {\n";
    if (printable) s << body.str() << "    return true;\n";
    else s << "    return false;\n";
    s << "  }\n";
  }
  s << "  return false;\n}\n\n";
  s << "bool " << t.name << "::Write(Kit::Message& m) const {\n  bool ok = true;\n";
  for (const Field& f : t.fields) Write(s, f.type, f.name, "  ", 0);
  s << "  return ok;\n}\n\n";
  s << "bool " << t.name << "::Read(Kit::Message& m) {\n";
  for (const Field& f : t.fields) Read(s, f.type, f.name, "  ", 0);
  s << "  return true;\n}\n\n";
}

}  // namespace

void Emit(const Unit& unit, const std::string& headerName, std::string& header, std::string& source) {
  std::map<std::string, const DataSetType*> types;
  for (const DataSetType& t : unit.types) types[t.name] = &t;
  std::map<std::string, const DOClassDecl*> byName;
  for (const DOClassDecl& c : unit.classes) byName[c.name] = &c;
  // Bases before derived classes; otherwise in name order.
  std::vector<const DOClassDecl*> order;
  std::set<std::string> done;
  std::function<void(const DOClassDecl&)> place = [&](const DOClassDecl& c) {
    if (done.count(c.name)) return;
    if (c.base != "RootDO") place(*byName[c.base]);
    done.insert(c.name);
    order.push_back(&c);
  };
  for (const auto& [name, c] : byName) place(*c);

  std::ostringstream h, s;
  h << "// Generated by tools/ddlgen from the game's DDL files: do not edit.\n#pragma once\n";
  h << "#include <array>\n#include <cstdint>\n#include <map>\n#include <vector>\n\n";
  h << "#include \"kit/ObjDup/CallMethodOperation.h\"\n#include \"kit/ObjDup/DDLDeclarations.h\"\n";
  h << "#include \"kit/ObjDup/DOCallContext.h\"\n#include \"kit/ObjDup/Extrapolation.h\"\n";
  h << "#include \"kit/ObjDup/RootDO.h\"\n#include \"net/ddl/DDLSupport.h\"\n\n";
  s << "// Generated by tools/ddlgen from the game's DDL files: do not edit.\n";
  s << "#include \"" << headerName << "\"\n\n#include \"kit/Core/SystemError.h\"\n";
  s << "#include \"kit/ObjDup/DataSet.h\"\n#include \"kit/ObjDup/MethodIDGenerator.h\"\n\n";

  // --- dataset types
  for (const DataSetType& t : unit.types) EmitType(h, s, t);
  // Counters, in name order.
  std::vector<const DataSetType*> counted;
  for (const DataSetType& t : unit.types)
    if (t.counted) counted.push_back(&t);
  std::sort(counted.begin(), counted.end(), [](auto* a, auto* b) { return a->name < b->name; });
  for (const DataSetType* t : counted) {
    const std::string scope = t->extrapolated ? t->name + "Type" : t->name;
    s << "Kit::DataSetPerfCounters " << scope << "::s_counters{\"" << t->name << "\"};\n";
    s << "uint8_t " << scope << "::s_declared = 0;\n";
  }
  s << "\n";

  // --- classes
  for (const DOClassDecl* c : order) h << "class " << c->name << ";\n";
  h << "\n";
  for (const DOClassDecl* cp : order) {
    const DOClassDecl& c = *cp;
    const std::string dp = "_DO_" + c.name, dc = "_DOC_" + c.name;
    h << "namespace Kit {\n\n";
    h << "class " << dp << " : public " << BaseClass(c.base) << " {\n public:\n";
    h << "  static uint32_t s_uiClassID;\n  static void RegisterClass(uint32_t classId);\n";
    if (c.create == "dynamic") h << "  // A new master with a fresh ID (null when none comes within timeoutMs).\n  static ::" << c.name << "* Create(uint32_t timeoutMs);\n";
    if (c.create == "wellknown")
      h << "  // The local instance of handle, once; a handle of another class: 0xE0030007, null.\n  static ::" << c.name
        << "* CreateWellKnownDO(WKHandle& handle);\n";
    h << "  static void AddDataSetsToMessage(DuplicatedObject* o, DOHandle station, Message* m);\n";
    h << "  static void ExtractDataSetsFromMessage(DuplicatedObject* o, Message* m);\n";
    h << "  static bool ExtractDataSetUpdate(DuplicatedObject* o, Message* m, uint8_t index);\n";
    h << "  static bool UpdateDataSet(DuplicatedObject* o, DataSetBase* dataset, const Time& time);\n";
    h << "  static bool RefreshDataSet(DuplicatedObject* o, DataSetBase* dataset, const Time& time);\n";
    h << "  bool IsAGlobalDO() const override { return true; }\n  bool IsACoreDO() const override { return false; }\n";
    std::vector<const DataSet*> extrapolated;
    for (const DataSet& d : c.datasets)
      if (types.at(d.type)->extrapolated) extrapolated.push_back(&d);
    if (!extrapolated.empty())
      h << "  // An operation that concerns an extrapolated dataset begins: the kit's\n  // step for it.\n"
        << "  void NotifyDataSetOperation(DOOperation* operation, bool after) override;\n";
    for (const Method& m : c.methods) {
      std::vector<std::string> stub{"RMCContext& context"}, recv;
      for (const Field& a : m.args) {
        stub.push_back(StubArg(a));
        recv.push_back(ReceiverArg(a));
      }
      if (!m.result.empty()) stub.push_back(std::string(kPrims.at(m.result).cpp) + "* result");
      h << "  bool Call" << m.name << "(" << Join(stub) << ");\n";
      h << "  // The receiver; the game's class overrides it.\n";
      h << "  virtual " << (m.result.empty() ? std::string("void") : kPrims.at(m.result).cpp) << " " << m.name << "("
        << Join(recv) << ");\n";
    }
    h << "\n";
    for (const DataSet& d : c.datasets) h << "  " << d.type << " " << d.name << ";  // " << int(d.index) << "\n";
    h << "\n protected:\n  " << dp << "() { SetClassID(s_uiClassID); }\n};\n\n";

    h << "class " << dc << " : public DOClassTemplate<" << dp << ", " << BaseDescriptor(c.base) << "> {\n public:\n";
    h << "  static constexpr size_t kMethodCount = " << c.methods.size() << ";\n";
    h << "  explicit " << dc << "(uint32_t classId);\n";
    h << "  DuplicatedObject* CreateDO() override;\n  void DeclareDataSets(bool release) override;\n";
    h << "  bool IsAKindOf(uint32_t classId) const override;\n";
    h << "  const char* GetClassName() const override { return \"" << c.name << "\"; }\n";
    h << "  bool FormatDataSetVariable(DuplicatedObject* o, const char* dataSet, const char* variable, String& text) override;\n";
    h << "  bool DispatchCallMethod(ddl::DispatchedCall call) override;\n";
    h << "  bool ExtractRMCResponse(ddl::RespondedCall context) override;\n";
    h << "  uint32_t GetMethodID(size_t i) const { return i < kMethodCount ? methodIds_[i] : 0; }\n";
    for (const Method& m : c.methods) {
      h << "  // Null when the arguments do not read.\n";
      h << "  static Message* Dispatch" << m.name << "(DuplicatedObject* o, CallMethodOperation* call);\n";
      h << "  static bool Extract" << m.name << "Response(RMCContext* context);\n";
    }
    h << "\n private:\n  uint32_t methodIds_[kMethodCount + 1] = {};\n};\n\n}  // namespace Kit\n\n";
    if (c.code)
      h << "// The game's own class, on the generated part.\n#include \"net/ddl/" << c.name << ".h\"\n\n";
    else
      h << "// The class the game adds its code to.\nclass " << c.name << " : public Kit::" << dp << " {};\n\n";

    // --- source
    s << "namespace Kit {\n\nuint32_t " << dp << "::s_uiClassID = 0;\n\n";
    s << "void " << dp << "::RegisterClass(uint32_t classId) {\n  s_uiClassID = classId;\n";
    s << "  RegisterDescriptor<" << dc << ">(classId);\n}\n\n";
    if (c.create == "dynamic")
      s << "::" << c.name << "* " << dp << "::Create(uint32_t timeoutMs) {\n  return static_cast<::" << c.name
        << "*>(DuplicatedObject::Create(s_uiClassID, timeoutMs));\n}\n\n";
    if (c.create == "wellknown")
      s << "::" << c.name << "* " << dp << "::CreateWellKnownDO(WKHandle& handle) {\n"
        << "  if (!handle.GetHandle().IsA(s_uiClassID)) {\n    SystemError::SignalError(0xE0030007u);\n    return nullptr;\n  }\n"
        << "  return static_cast<::" << c.name << "*>(DuplicatedObject::CreateWellKnownDO(handle));\n}\n\n";
    // Dataset slots and the chain to the base.
    s << "namespace {\nconst DataSetSlot k" << c.name << "Slots[] = {\n";
    for (const DataSet& d : c.datasets)
      s << "    {" << int(d.index) << ", [](DuplicatedObject* o) -> DataSetBase* { return &static_cast<" << dp
        << "*>(o)->" << d.name << "; }},\n";
    if (c.datasets.empty()) s << "    {0, nullptr},\n";
    s << "};\nconstexpr size_t k" << c.name << "SlotCount = " << c.datasets.size() << ";\n";
    s << "using " << c.name << "Chain = DataSetChain<" << BaseObjectPart(c.base) << ">;\n}  // namespace\n\n";
    const std::string args = "o->GetHandle().GetClassID(), k" + c.name + "Slots, k" + c.name + "SlotCount, o";
    s << "void " << dp << "::AddDataSetsToMessage(DuplicatedObject* o, DOHandle station, Message* m) {\n  " << c.name
      << "Chain::AddAll(" << args << ", station, m);\n}\n";
    s << "void " << dp << "::ExtractDataSetsFromMessage(DuplicatedObject* o, Message* m) {\n  " << c.name
      << "Chain::ExtractAll(" << args << ", m);\n}\n";
    s << "bool " << dp << "::ExtractDataSetUpdate(DuplicatedObject* o, Message* m, uint8_t index) {\n  return " << c.name
      << "Chain::ExtractUpdate(" << args << ", m, index);\n}\n";
    s << "bool " << dp << "::UpdateDataSet(DuplicatedObject* o, DataSetBase* dataset, const Time& time) {\n  return "
      << c.name << "Chain::Update(" << args << ", dataset, time);\n}\n";
    s << "bool " << dp << "::RefreshDataSet(DuplicatedObject* o, DataSetBase* dataset, const Time& time) {\n  return "
      << c.name << "Chain::Refresh(" << args << ", dataset, time);\n}\n\n";
    if (!extrapolated.empty()) {
      s << "void " << dp << "::NotifyDataSetOperation(DOOperation* operation, bool after) {\n";
      for (const DataSet* d : extrapolated)
        s << "  if (!after && operation->ConcernsDataSet(" << int(d->index) << ")) EDataSetOperationBegin(operation, "
          << d->name << ");\n";
      s << "  " << BaseClass(c.base) << "::NotifyDataSetOperation(operation, after);\n}\n\n";
    }
    // Caller stubs and default receivers.
    for (const Method& m : c.methods) {
      std::vector<std::string> stub{"RMCContext& context"}, recv;
      for (const Field& a : m.args) {
        stub.push_back(StubArg(a));
        recv.push_back(ReceiverArg(a));
      }
      if (!m.result.empty()) stub.push_back(std::string(kPrims.at(m.result).cpp) + "* result");
      s << "bool " << dp << "::Call" << m.name << "(" << Join(stub) << ") {\n";
      s << "  DOHandle doTarget = GetHandle();\n  if (doTarget.GetSerial() == 0) {\n    SystemError::SignalError(0xE000000Eu);\n"
        << "    doTarget = DOHandle(0);\n  }\n";
      s << "  if (!context.PrepareCall(doTarget, MethodIDGenerator::GetID(\"" << m.name << "\"))) return false;\n";
      if (!m.result.empty()) s << "  context.AddOutParameter(result);\n";
      if (!m.args.empty()) {
        s << "  Message& m = *context.GetCallMessage();\n  bool ok = true;\n";
        for (const Field& a : m.args) Write(s, a.type, a.name, "  ", 0);
        s << "  if (!ok) return false;\n";
      }
      s << "  return context.Launch();\n}\n\n";
      s << (m.result.empty() ? std::string("void") : kPrims.at(m.result).cpp) << " " << dp << "::" << m.name << "(";
      std::vector<std::string> unnamed;
      for (const Field& a : m.args) unnamed.push_back(ReceiverArg(a).substr(0, ReceiverArg(a).rfind(' ')));
      s << Join(unnamed) << ") {" << (m.result.empty() ? "}" : " return {}; }") << "\n\n";
    }
    // Descriptor.
    s << dc << "::" << dc << "(uint32_t classId) : DOClassTemplate(classId) {\n";
    for (size_t i = 0; i < c.methods.size(); ++i)
      s << "  methodIds_[" << i << "] = MethodIDGenerator::GenerateID(\"" << c.methods[i].name << "\");\n";
    s << "}\n\n";
    s << "DuplicatedObject* " << dc << "::CreateDO() { return new (\"" << Source(c) << "\", " << c.line << ") ::" << c.name
      << "; }\n\n";
    s << "void " << dc << "::DeclareDataSets(bool release) {\n  " << BaseDescriptor(c.base) << "::DeclareDataSets(release);\n";
    s << "  if (!release) {\n";
    for (const DataSet& d : c.datasets) {
      const DataSetType& t = *types.at(d.type);
      const std::string at = "(\"" + Source(c) + "\", " + std::to_string(d.line) + ")";
      const std::string protocol = t.extrapolated ? d.type + "Protocol" : "BasicUpdateProtocol<::" + d.type + ">";
      s << "    DeclareDataSet(this, " << int(d.index) << ", new " << at << " " << protocol << ", {";
      std::vector<std::string> filters;
      if (d.changed) filters.push_back("new " + at + " DataSetChangedFilter<::" + d.type + ">");
      if (d.counted)
        filters.push_back("new " + at + " DataSetPerfCounterFilter(&::" + d.type + (t.extrapolated ? "Type" : "") +
                          "::s_counters)");
      if (d.constant) filters.push_back("new " + at + " ConstFilter");
      s << Join(filters) << "});\n";
    }
    s << "  }\n";
    for (const DataSet& d : c.datasets) {
      if (!d.counted) continue;
      s << "  ::" << d.type << (types.at(d.type)->extrapolated ? "Type" : "") << "::DeclareDataSetType(release ? 1 : 0);\n";
    }
    s << "}\n\n";
    s << "bool " << dc << "::IsAKindOf(uint32_t classId) const {\n  return classId == " << dp
      << "::s_uiClassID || " << BaseDescriptor(c.base) << "::IsAKindOf(classId);\n}\n\n";
    s << "bool " << dc << "::FormatDataSetVariable(DuplicatedObject* o, const char* dataSet, const char* variable, String& text) {\n";
    if (!c.datasets.empty()) s << "  auto* self = static_cast<" << dp << "*>(o);\n  const String name(dataSet), field(variable);\n";
    for (const DataSet& d : c.datasets) {
      s << "  if (name == \"" << d.name << "\") return ";
      if (types.at(d.type)->extrapolated) s << "::" << d.type << "Type::FormatVariable(self->" << d.name << ", field, text);\n";
      else s << "self->" << d.name << ".FormatVariable(field, text);\n";
    }
    s << "  return " << BaseDescriptor(c.base) << "::FormatDataSetVariable(o, dataSet, variable, text);\n}\n\n";
    s << "bool " << dc << "::DispatchCallMethod(ddl::DispatchedCall call) {\n";
    if (!c.methods.empty()) {
      s << "  if (call->GetType() == CallMethodOperation::kType) {\n";
      s << "    auto* op = static_cast<CallMethodOperation*>(call);\n    const uint32_t id = op->GetMethodID();\n";
      for (size_t i = 0; i < c.methods.size(); ++i)
        s << "    if (id == methodIds_[" << i << "]) return Dispatch" << c.methods[i].name << "(op->GetTargetObject(), op) != nullptr;\n";
      s << "  }\n";
    }
    s << "  return " << BaseDescriptor(c.base) << "::DispatchCallMethod(call);\n}\n\n";
    s << "bool " << dc << "::ExtractRMCResponse(ddl::RespondedCall context) {\n";
    if (!c.methods.empty()) {
      s << "  auto* rmc = static_cast<RMCContext*>(context);\n  const uint32_t id = rmc->GetMethodID();\n";
      for (size_t i = 0; i < c.methods.size(); ++i)
        s << "  if (id == methodIds_[" << i << "]) return Extract" << c.methods[i].name << "Response(rmc);\n";
    }
    s << "  return " << BaseDescriptor(c.base) << "::ExtractRMCResponse(context);\n}\n\n";
    for (const Method& m : c.methods) {
      s << "Message* " << dc << "::Dispatch" << m.name << "(DuplicatedObject* o, CallMethodOperation* call) {\n";
      s << "  if (o == nullptr) return nullptr;\n";
      if (!m.args.empty()) s << "  Message& m = *call->GetCallMessage();\n";
      std::vector<std::string> names;
      for (const Field& a : m.args) {
        s << "  " << Cpp(a.type) << " " << a.name << (a.type.kind == TypeSpec::kPrimitive && a.type.name != "string" && a.type.name != "dohandle" ? "{}" : "") << ";\n";
        names.push_back(a.name);
      }
      if (!m.args.empty()) {
        s << "  const bool read = [&]() {\n";
        for (const Field& a : m.args) Read(s, a.type, a.name, "    ", 0);
        s << "    return true;\n  }();\n  if (!read) return nullptr;\n";
      }
      s << "  auto* self = static_cast<" << dp << "*>(o);\n";
      if (m.result.empty()) s << "  self->" << m.name << "(" << Join(names) << ");\n";
      else s << "  const " << kPrims.at(m.result).cpp << " value = self->" << m.name << "(" << Join(names) << ");\n";
      s << "  Message* response = call->GetResponseMessage();\n";
      if (!m.result.empty()) {
        s << "  if (response != nullptr) {\n    Message& m = *response;\n    bool ok = true;\n";
        Write(s, Primitive(m.result), "value", "    ", 0);
        s << "    (void)ok;\n  }\n";
      }
      s << "  return response;\n}\n\n";
      s << "bool " << dc << "::Extract" << m.name << "Response(RMCContext* context) {\n";
      if (m.result.empty()) {
        s << "  (void)context;\n  return true;\n}\n\n";
      } else {
        s << "  Message* response = context->GetResponseMessage();\n  if (response == nullptr) return false;\n";
        s << "  Message& m = *response;\n  " << kPrims.at(m.result).cpp << " value{};\n";
        Read(s, Primitive(m.result), "value", "  ", 0);
        s << "  *static_cast<" << kPrims.at(m.result).cpp << "*>(context->GetOutParameter(0)) = value;\n  return true;\n}\n\n";
      }
    }
    s << "}  // namespace Kit\n\n";
  }

  // --- the declaration set
  h << "namespace Kit {\n";
  for (const Handle& hd : unit.handles) h << "extern WKHandle " << hd.name << ";\n";
  h << "}  // namespace Kit\n\n";
  h << "// The game's declaration set: the classes' IDs from the kit's counter,\n"
       "// their descriptors, then the well-known handles bound.\n";
  h << "class " << unit.setName << " : public Kit::DDLDeclarations {\n public:\n";
  h << "  static constexpr uint32_t kSpan = " << unit.span << ";\n  static constexpr size_t kClassCount = "
    << unit.classes.size() << ";\n  static " << unit.setName << "& Get();\n\n protected:\n";
  h << "  void RegisterClasses() override;\n\n private:\n  " << unit.setName << "();\n  Kit::DDLClass classes_[kClassCount];\n};\n\n";
  h << "// Links the game's set into the kit's list (once).\nvoid Register" << unit.setName << "();\n\n";
  h << "// What the generated classes declare, for listings.\nextern const ddl::ClassInfo kGameDDLClasses[];\n";
  h << "extern const size_t kGameDDLClassCount;\nextern const ddl::HandleInfo kGameDDLHandles[];\nextern const size_t kGameDDLHandleCount;\n";

  s << "namespace Kit {\n";
  for (const Handle& hd : unit.handles) s << "WKHandle " << hd.name << ";\n";
  s << "}  // namespace Kit\n\n";
  // Registration in name order (unit.classes sorted by the caller).
  std::vector<const DOClassDecl*> calls;
  for (const DOClassDecl& c : unit.classes) calls.push_back(&c);
  std::sort(calls.begin(), calls.end(), [](auto* a, auto* b) { return a->name < b->name; });
  s << unit.setName << "::" << unit.setName << "() : DDLDeclarations(false), classes_{\n";
  for (const DOClassDecl* c : calls)
    s << "    {\"" << c->name << "\", " << c->offset << ", 0, &Kit::_DO_" << c->name << "::RegisterClass},\n";
  s << "} {}\n\n";
  s << unit.setName << "& " << unit.setName << "::Get() {\n  static " << unit.setName << " set;\n  return set;\n}\n\n";
  s << "void " << unit.setName << "::RegisterClasses() {\n  AssignClassIDs(classes_, kClassCount, kSpan);\n";
  for (const Handle& hd : unit.handles) {
    if (hd.className == "VoiceChannel")
      s << "  Kit::" << hd.name << ".Register(Kit::VoiceChatExtDDLDeclarations::Get().GetVoiceChannelClassID());\n";
    else
      s << "  Kit::" << hd.name << ".Register(Kit::_DO_" << hd.className << "::s_uiClassID);\n";
  }
  s << "}\n\n";
  s << "void Register" << unit.setName << "() { " << unit.setName << "::Get().Register(); }\n\n";
  // Listings.
  for (const DOClassDecl& c : unit.classes) {
    s << "namespace {\nconst ddl::DataSetInfo k" << c.name << "Info[] = {\n";
    for (const DataSet& d : c.datasets) {
      std::string f = d.constant ? "const" : std::string(d.changed ? "changed" : "") + (d.changed && d.counted ? "+" : "") + (d.counted ? "counted" : "");
      s << "    {" << int(d.index) << ", \"" << d.name << "\", \"" << d.type << "\", \"" << f << "\"},\n";
    }
    if (c.datasets.empty()) s << "    {0, nullptr, nullptr, nullptr},\n";
    s << "};\nconst char* const k" << c.name << "Methods[] = {";
    for (const Method& m : c.methods) s << "\"" << m.name << "\", ";
    s << "nullptr};\nuint32_t " << c.name << "MethodID(size_t i) {\n";
    s << "  auto* d = static_cast<Kit::_DOC_" << c.name << "*>(Kit::DOClass::FindDOClass(Kit::_DO_" << c.name
      << "::s_uiClassID));\n  return d != nullptr ? d->GetMethodID(i) : 0;\n}\n}  // namespace\n\n";
  }
  s << "const ddl::ClassInfo kGameDDLClasses[] = {\n";
  for (const DOClassDecl* c : calls)
    s << "    {\"" << c->name << "\", \"" << c->base << "\", " << c->offset << ", &Kit::_DO_" << c->name << "::s_uiClassID, k"
      << c->name << "Info, " << c->datasets.size() << ", k" << c->name << "Methods, " << c->methods.size() << ", &"
      << c->name << "MethodID},\n";
  s << "};\nconst size_t kGameDDLClassCount = " << calls.size() << ";\n";
  s << "const ddl::HandleInfo kGameDDLHandles[] = {\n";
  for (const Handle& hd : unit.handles) s << "    {\"" << hd.name << "\", &Kit::" << hd.name << "},\n";
  s << "};\nconst size_t kGameDDLHandleCount = " << unit.handles.size() << ";\n";

  header = h.str();
  source = s.str();
}

}  // namespace ddlgen
