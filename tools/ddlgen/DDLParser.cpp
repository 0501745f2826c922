#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

#include "DDLModel.h"

namespace ddlgen {
namespace {

const std::set<std::string> kPrimitives = {"int8",  "uint8",  "bool",  "int16",    "uint16",
                                           "int32", "uint32", "int64", "float", "dohandle", "string"};

bool IsIdentifier(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// A type spelled without spaces: name, name[n], array<T>, map<K,V>.
bool ParseType(const std::string& text, TypeSpec& out) {
  const size_t lt = text.find('<');
  if (lt != std::string::npos) {
    if (text.back() != '>') return false;
    const std::string head = text.substr(0, lt);
    const std::string inner = text.substr(lt + 1, text.size() - lt - 2);
    if (head == "array") {
      auto e = std::make_shared<TypeSpec>();
      if (!ParseType(inner, *e) || (e->kind != TypeSpec::kPrimitive && e->kind != TypeSpec::kClass)) return false;
      out.kind = TypeSpec::kArray;
      out.element = e;
      return true;
    }
    if (head == "map") {
      const size_t comma = inner.find(',');
      if (comma == std::string::npos) return false;
      auto k = std::make_shared<TypeSpec>();
      auto v = std::make_shared<TypeSpec>();
      if (!ParseType(inner.substr(0, comma), *k) || !ParseType(inner.substr(comma + 1), *v)) return false;
      if (k->kind != TypeSpec::kPrimitive || k->name == "string" || k->name == "float") return false;
      if (v->kind != TypeSpec::kPrimitive && v->kind != TypeSpec::kClass) return false;
      out.kind = TypeSpec::kMap;
      out.key = k;
      out.element = v;
      return true;
    }
    return false;
  }
  const size_t lb = text.find('[');
  if (lb != std::string::npos) {
    if (text.back() != ']') return false;
    const std::string n = text.substr(lb + 1, text.size() - lb - 2);
    if (n.empty() || n.size() > 3 || !std::all_of(n.begin(), n.end(), ::isdigit)) return false;
    auto e = std::make_shared<TypeSpec>();
    if (!ParseType(text.substr(0, lb), *e) || e->kind == TypeSpec::kFixed) return false;
    out.kind = TypeSpec::kFixed;
    out.count = std::stoi(n);
    out.element = e;
    return out.count > 0;
  }
  if (!IsIdentifier(text)) return false;
  out.name = text;
  // Support classes are capitalised; any other name must be a primitive.
  out.kind = kPrimitives.count(text) ? TypeSpec::kPrimitive : TypeSpec::kClass;
  return out.kind == TypeSpec::kPrimitive || std::isupper(static_cast<unsigned char>(text[0]));
}

// A relative header path of plain names: no "..", nothing absolute.
bool IsHeaderPath(const std::string& s) {
  if (s.size() < 3 || s.compare(s.size() - 2, 2, ".h") != 0 || s[0] == '/' || s.find("..") != std::string::npos)
    return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '/' || c == '.'; });
}

bool IsInteger(const std::string& s) {
  size_t i = (s[0] == '-') ? 1 : 0;
  if (i >= s.size()) return false;
  if (s.compare(i, 2, "0x") == 0 && s.size() > i + 2)
    return std::all_of(s.begin() + i + 2, s.end(), ::isxdigit);
  return std::all_of(s.begin() + i, s.end(), ::isdigit);
}

struct Parser {
  const std::string& file;
  Unit& unit;
  std::string& error;
  int line = 0;
  enum { kTop, kType, kClass } state = kTop;

  bool Fail(const std::string& what) {
    error = file + ":" + std::to_string(line) + ": " + what;
    return false;
  }

  bool Ordered(const std::string& before, const std::string& after, const char* what) {
    if (before < after) return true;
    return Fail(std::string(what) + " \"" + after + "\" must come after \"" + before + "\" (names in byte order)");
  }

  bool FieldLine(const std::vector<std::string>& w, Field& f) {
    if (w.size() != 2 && !(w.size() == 4 && w[2] == "=")) return Fail("expected: TYPE NAME [= VALUE]");
    if (!ParseType(w[0], f.type)) return Fail("bad type \"" + w[0] + "\"");
    if (!IsIdentifier(w[1])) return Fail("bad name \"" + w[1] + "\"");
    f.name = w[1];
    f.line = line;
    if (w.size() == 4) {
      const TypeSpec& t = f.type.kind == TypeSpec::kFixed ? *f.type.element : f.type;
      if (t.kind != TypeSpec::kPrimitive || t.name == "string" || t.name == "dohandle")
        return Fail("\"" + f.name + "\" cannot have an initial value");
      const bool ok = t.name == "bool" ? (w[3] == "true" || w[3] == "false")
                      : t.name == "float" ? !w[3].empty() && w[3].find_first_not_of("-0123456789.") == std::string::npos
                                          : IsInteger(w[3]);
      if (!ok) return Fail("bad initial value \"" + w[3] + "\"");
      f.init = w[3];
    }
    return true;
  }

  bool Method(const std::string& text, struct Method& m) {
    const size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return Fail("expected: rmc NAME(ARGS) [-> TYPE]");
    m.name = text.substr(0, open);
    m.name.erase(0, m.name.find_first_not_of(" \t"));
    while (!m.name.empty() && std::isspace(static_cast<unsigned char>(m.name.back()))) m.name.pop_back();
    if (!IsIdentifier(m.name) || m.name.rfind("RMC", 0) != 0) return Fail("a method's name starts with RMC");
    m.line = line;
    std::stringstream args(text.substr(open + 1, close - open - 1));
    std::string arg;
    while (std::getline(args, arg, ',')) {
      std::istringstream in(arg);
      std::vector<std::string> w;
      for (std::string s; in >> s;) w.push_back(s);
      if (w.empty() && m.args.empty() && args.eof()) break;
      Field f;
      if (w.size() != 2 || !FieldLine(w, f)) return error.empty() ? Fail("bad argument \"" + arg + "\"") : false;
      if (f.type.kind == TypeSpec::kMap) return Fail("a map is no argument");
      m.args.push_back(f);
    }
    std::istringstream rest(text.substr(close + 1));
    std::vector<std::string> w;
    for (std::string s; rest >> s;) w.push_back(s);
    if (!w.empty()) {
      TypeSpec t;
      if (w.size() != 2 || w[0] != "->" || !ParseType(w[1], t) || t.kind != TypeSpec::kPrimitive)
        return Fail("expected: -> TYPE after the arguments");
      m.result = w[1];
    }
    return true;
  }

  bool Line(const std::string& raw) {
    std::string text = raw.substr(0, raw.find('#'));
    std::istringstream in(text);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    if (w.empty()) return true;
    if (state == kTop) return Top(w, text);
    if (w[0] == "end") {
      if (w.size() != 1) return Fail("nothing follows end");
      state = kTop;
      return true;
    }
    return state == kType ? TypeBody(w) : ClassBody(w, text);
  }

  bool Top(const std::vector<std::string>& w, const std::string& text) {
    (void)text;
    if (w[0] == "include") {
      if (!unit.kit) return Fail("include is for the kit's classes");
      if (w.size() != 2 || !IsHeaderPath(w[1])) return Fail("expected: include DIR/NAME.h");
      unit.includes.push_back(w[1]);
      return true;
    }
    if (w[0] == "type" && unit.kit) {
      // The kit's dataset types are written by hand.
      if (w.size() < 3 || w.size() > 4 || !IsIdentifier(w[1]) || w[2] != "code" || (w.size() == 4 && w[3] != "text"))
        return Fail("expected: type NAME code [text]");
      DataSetType t;
      t.name = w[1];
      t.code = true;
      t.text = w.size() == 4;
      t.file = file;
      t.line = line;
      unit.types.push_back(t);
      return true;
    }
    if (w[0] == "type") {
      DataSetType t;
      if (w.size() < 2 || !IsIdentifier(w[1])) return Fail("expected: type NAME [changed] [counted]");
      t.name = w[1];
      for (size_t i = 2; i < w.size(); ++i) {
        if (w[i] == "changed") t.changed = true;
        else if (w[i] == "counted") t.counted = true;
        else return Fail("unknown type flag \"" + w[i] + "\"");
      }
      t.file = file;
      t.line = line;
      unit.types.push_back(t);
      state = kType;
      return true;
    }
    if (unit.kit && (w[0] == "extrapolated" || w[0] == "set" || w[0] == "handle"))
      return Fail(w[0] + " is not for the kit's classes");
    if (w[0] == "extrapolated") {
      if (w.size() < 4 || !IsIdentifier(w[1]) || (w[2] != "int8" && w[2] != "int16"))
        return Fail("expected: extrapolated NAME int8|int16 COMPONENT...");
      DataSetType t;
      t.name = w[1];
      t.extrapolated = t.counted = true;
      t.component = w[2];
      for (size_t i = 3; i < w.size(); ++i) {
        if (!IsIdentifier(w[i])) return Fail("bad component \"" + w[i] + "\"");
        Field f;
        f.type.name = w[2];
        f.name = w[i];
        f.line = line;
        t.fields.push_back(f);
      }
      t.file = file;
      t.line = line;
      unit.types.push_back(t);
      return true;
    }
    if (w[0] == "class") {
      if (w.size() != 4 || w[2] != ":" || !IsIdentifier(w[1]) || !IsIdentifier(w[3]))
        return Fail("expected: class NAME : BASE");
      DOClassDecl c;
      c.name = w[1];
      c.base = w[3];
      c.file = file;
      c.line = line;
      unit.classes.push_back(c);
      state = kClass;
      return true;
    }
    if (w[0] == "set") {
      if (w.size() != 4 || w[2] != "span" || !IsIdentifier(w[1]) || !IsInteger(w[3]) || w[3][0] == '-' || w[3].size() > 4)
        return Fail("expected: set NAME span N");
      if (!unit.setName.empty()) return Fail("a second set");
      unit.setName = w[1];
      unit.span = std::stoi(w[3]);
      return true;
    }
    if (w[0] == "handle") {
      if (w.size() != 3 || !IsIdentifier(w[1]) || !IsIdentifier(w[2])) return Fail("expected: handle NAME CLASS");
      unit.handles.push_back({w[1], w[2], line});
      return true;
    }
    return Fail("unknown statement \"" + w[0] + "\"");
  }

  bool TypeBody(const std::vector<std::string>& w) {
    DataSetType& t = unit.types.back();
    Field f;
    if (!FieldLine(w, f)) return false;
    if (!t.fields.empty() && !Ordered(t.fields.back().name, f.name, "field")) return false;
    t.fields.push_back(f);
    return true;
  }

  bool ClassBody(const std::vector<std::string>& w, const std::string& text) {
    DOClassDecl& c = unit.classes.back();
    if (w[0] == "offset" && unit.kit) return Fail("a kit class has no offset");
    if (w[0] == "offset") {
      if (w.size() != 2 || !IsInteger(w[1]) || w[1][0] == '-' || w[1].size() > 4) return Fail("expected: offset N");
      c.offset = std::stoi(w[1]);
      return true;
    }
    if (w[0] == "create") {
      if (w.size() != 2 || (w[1] != "dynamic" && w[1] != "wellknown" && w[1] != "none"))
        return Fail("expected: create dynamic|wellknown|none");
      c.create = w[1];
      return true;
    }
    if (w[0] == "code" && unit.kit) {
      if (w.size() != 2 || !IsHeaderPath(w[1])) return Fail("expected: code DIR/NAME.h");
      c.code = true;
      c.header = w[1];
      return true;
    }
    if (w[0] == "code") {
      if (w.size() != 1) return Fail("nothing follows code");
      c.code = true;
      return true;
    }
    if (w[0] == "kind") {
      if (!unit.kit) return Fail("kind is for the kit's classes");
      if (w.size() != 2 || (w[1] != "core" && w[1] != "user" && w[1] != "global"))
        return Fail("expected: kind core|user|global");
      c.kind = w[1];
      return true;
    }
    if (w[0] == "method") {
      if (!unit.kit) return Fail("method is for the kit's classes (the game's are rmc)");
      if (w.size() != 2 || !IsIdentifier(w[1])) return Fail("expected: method NAME");
      struct Method m;
      m.name = w[1];
      m.hand = true;
      m.line = line;
      // The kit's methods come in the order their IDs are made.
      for (const struct Method& o : c.methods)
        if (o.name == m.name) return Fail("method \"" + m.name + "\" declared twice");
      c.methods.push_back(m);
      return true;
    }
    if (w[0] == "rmc" && unit.kit) return Fail("a kit class's methods are written by hand: method NAME");
    if (w[0] == "dataset") {
      if (w.size() < 4 || !IsIdentifier(w[1]) || !IsIdentifier(w[2]))
        return Fail("expected: dataset NAME TYPE FILTERS");
      DataSet d;
      d.name = w[1];
      d.type = w[2];
      d.line = line;
      for (size_t i = 3; i < w.size(); ++i) {
        if (w[i] == "changed") d.changed = true;
        else if (w[i] == "counted") d.counted = true;
        else if (w[i] == "const") d.constant = true;
        else if (w[i] == "none" && unit.kit) d.none = true;
        else return Fail("unknown filter \"" + w[i] + "\"");
      }
      if (d.constant && (d.changed || d.counted)) return Fail("a const dataset has no other filter");
      if (d.none && w.size() != 4) return Fail("none stands alone");
      if (unit.kit && (d.changed || d.counted)) return Fail("a kit dataset is const or none");
      if (!c.datasets.empty() && !Ordered(c.datasets.back().name, d.name, "dataset")) return false;
      c.datasets.push_back(d);
      return true;
    }
    if (w[0] == "rmc") {
      struct Method m;
      if (!Method(text.substr(text.find("rmc") + 3), m)) return false;
      if (!c.methods.empty() && !Ordered(c.methods.back().name, m.name, "method")) return false;
      c.methods.push_back(m);
      return true;
    }
    return Fail("unknown class statement \"" + w[0] + "\"");
  }
};

}  // namespace

bool Parse(const std::string& file, const std::string& text, Unit& unit, std::string& error) {
  Parser p{file, unit, error};
  std::istringstream in(text);
  std::string raw;
  while (std::getline(in, raw)) {
    ++p.line;
    if (!p.Line(raw)) return false;
  }
  if (p.state != Parser::kTop) return p.Fail("missing end");
  return true;
}

}  // namespace ddlgen
