#include "tools/ScriptAssembler.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

#include "script/ScriptOpcodes.h"
#include "tools/ResourceWriter.h"
#include "tools/ScriptPackageWriter.h"
#include "tools/SymbolListWriter.h"
#include "tools/WaypointsWriter.h"

namespace tools {

namespace {

// ---------------------------------------------------------------------------
// Errors

struct AsmError {
  int line;
  std::string message;
};

[[noreturn]] void Fail(int line, const std::string& message) { throw AsmError{line, message}; }

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool IsName(const std::string& s) {
  if (s.empty() || !IsNameStart(s[0])) return false;
  return std::all_of(s.begin(), s.end(), IsNameChar);
}

// ---------------------------------------------------------------------------
// Lexing: a cursor over one line that hands out tokens on demand, so that a
// statement can also take raw words (mnemonics, byte lists).

enum class Tk { kEnd, kIdent, kInt, kFloat, kString, kChar, kPunct };

struct Token {
  Tk kind = Tk::kEnd;
  std::string text;  // identifier, punctuation, string contents
  int64_t i = 0;     // integers and characters
  double f = 0;      // floats
};

// Removes a trailing comment: '#' outside quotes, except right after '.'
// (function references by index, `Class.#3`).
std::string StripComment(const std::string& line) {
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote != 0) {
      if (c == '\\') {
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '#' && (i == 0 || line[i - 1] != '.')) {
      return line.substr(0, i);
    }
  }
  return line;
}

class Cursor {
 public:
  Cursor(std::string text, int line) : s_(std::move(text)), line_(line) {}

  int Line() const { return line_; }

  bool AtEnd() {
    SkipSpace();
    return pos_ >= s_.size();
  }

  // The rest of the line, untouched.
  std::string Rest() {
    SkipSpace();
    return s_.substr(pos_);
  }

  // The next run of non-space characters.
  std::string RawWord() {
    SkipSpace();
    const size_t start = pos_;
    while (pos_ < s_.size() && !IsSpace(s_[pos_])) ++pos_;
    return s_.substr(start, pos_ - start);
  }

  Token Peek() {
    const size_t save = pos_;
    Token t = Next();
    pos_ = save;
    return t;
  }

  Token Next() {
    SkipSpace();
    Token t;
    if (pos_ >= s_.size()) return t;
    const char c = s_[pos_];
    if (IsNameStart(c)) {
      const size_t start = pos_;
      while (pos_ < s_.size() && IsNameChar(s_[pos_])) ++pos_;
      t.kind = Tk::kIdent;
      t.text = s_.substr(start, pos_ - start);
      if (t.text.size() > kMaxSymbolNameLength) Fail(line_, "a name longer than 1023 characters");
      return t;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '-' && pos_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_ + 1])))) {
      return Number();
    }
    if (c == '"') {
      t.kind = Tk::kString;
      t.text = Quoted('"');
      return t;
    }
    if (c == '\'') {
      const std::string text = Quoted('\'');
      if (text.size() != 1) Fail(line_, "a character constant holds exactly one character");
      t.kind = Tk::kChar;
      t.i = static_cast<unsigned char>(text[0]);
      return t;
    }
    if (c == '-' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '>') {
      pos_ += 2;
      t.kind = Tk::kPunct;
      t.text = "->";
      return t;
    }
    if (std::strchr("<>[](),:@=.#", c) != nullptr) {
      ++pos_;
      t.kind = Tk::kPunct;
      t.text = std::string(1, c);
      return t;
    }
    char shown[16];
    std::snprintf(shown, sizeof shown, std::isprint(static_cast<unsigned char>(c)) ? "'%c'" : "0x%02x",
                  static_cast<unsigned char>(c));
    Fail(line_, std::string("unexpected character ") + shown);
  }

  bool IsPunct(const char* p) {
    const Token t = Peek();
    return t.kind == Tk::kPunct && t.text == p;
  }
  bool TakePunct(const char* p) {
    if (!IsPunct(p)) return false;
    Next();
    return true;
  }
  void ExpectPunct(const char* p) {
    const Token t = Next();
    if (t.kind != Tk::kPunct || t.text != p) Fail(line_, std::string("expected '") + p + "'" + Found(t));
  }
  bool IsWord(const char* w) {
    const Token t = Peek();
    return t.kind == Tk::kIdent && t.text == w;
  }
  bool TakeWord(const char* w) {
    if (!IsWord(w)) return false;
    Next();
    return true;
  }
  std::string Ident(const char* what) {
    const Token t = Next();
    if (t.kind != Tk::kIdent) Fail(line_, std::string("expected ") + what + Found(t));
    return t.text;
  }
  int64_t Int(const char* what, int64_t lo, int64_t hi) {
    const Token t = Next();
    if (t.kind != Tk::kInt) Fail(line_, std::string("expected ") + what + " (a number)" + Found(t));
    return CheckRange(t.i, what, lo, hi);
  }
  int64_t CheckRange(int64_t v, const char* what, int64_t lo, int64_t hi) {
    if (v < lo || v > hi) {
      Fail(line_, std::string(what) + " " + std::to_string(v) + " is out of range " + std::to_string(lo) + ".." +
                      std::to_string(hi));
    }
    return v;
  }
  void ExpectEnd() {
    const Token t = Peek();
    if (t.kind != Tk::kEnd) Fail(line_, "unexpected " + Describe(t) + " at the end of the statement");
  }

  static std::string Describe(const Token& t) {
    switch (t.kind) {
      case Tk::kEnd: return "end of line";
      case Tk::kIdent: return "'" + t.text + "'";
      case Tk::kInt: return "number " + std::to_string(t.i);
      case Tk::kFloat: return "a float";
      case Tk::kString: return "a string";
      case Tk::kChar: return "a character";
      case Tk::kPunct: return "'" + t.text + "'";
    }
    return "?";
  }
  static std::string Found(const Token& t) { return ", found " + Describe(t); }

 private:
  void SkipSpace() {
    while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
  }

  Token Number() {
    const size_t start = pos_;
    bool negative = false;
    if (s_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    Token t;
    uint64_t value = 0;
    if (s_[pos_] == '0' && pos_ + 1 < s_.size() && (s_[pos_ + 1] == 'x' || s_[pos_ + 1] == 'X')) {
      pos_ += 2;
      const size_t digits = pos_;
      while (pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      if (pos_ == digits) Fail(line_, "hex number without digits");
      auto r = std::from_chars(s_.data() + digits, s_.data() + pos_, value, 16);
      if (r.ec != std::errc()) Fail(line_, "number too large");
    } else {
      const size_t digits = pos_;
      while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      const bool dot = pos_ < s_.size() && s_[pos_] == '.' && pos_ + 1 < s_.size() &&
                       std::isdigit(static_cast<unsigned char>(s_[pos_ + 1]));
      const bool exponent = pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E');
      if (dot || exponent) {
        const std::string text = s_.substr(start);
        char* end = nullptr;
        const double f = std::strtod(text.c_str(), &end);
        if (end == text.c_str()) Fail(line_, "bad float");
        pos_ = start + static_cast<size_t>(end - text.c_str());
        if (pos_ < s_.size() && IsNameChar(s_[pos_])) Fail(line_, "bad float");
        t.kind = Tk::kFloat;
        t.f = f;
        return t;
      }
      auto r = std::from_chars(s_.data() + digits, s_.data() + pos_, value, 10);
      if (r.ec != std::errc()) Fail(line_, "number too large");
    }
    if (pos_ < s_.size() && IsNameChar(s_[pos_])) Fail(line_, "bad number '" + s_.substr(start, pos_ + 1 - start) + "'");
    if (value > static_cast<uint64_t>(INT64_MAX)) Fail(line_, "number too large");
    t.kind = Tk::kInt;
    t.i = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    return t;
  }

  std::string Quoted(char quote) {
    ++pos_;
    std::string out;
    while (true) {
      if (pos_ >= s_.size()) Fail(line_, "unterminated quotes");
      const char c = s_[pos_++];
      if (c == quote) {
        if (out.size() > kMaxSymbolNameLength) Fail(line_, "a string longer than 1023 characters");
        return out;
      }
      if (c == '\0') Fail(line_, "a NUL character inside quotes");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= s_.size()) Fail(line_, "unterminated quotes");
      const char e = s_[pos_++];
      if (e == '"' || e == '\\' || e == '\'') {
        out += e;
      } else if (e == 'n') {
        out += '\n';
      } else {
        Fail(line_, std::string("unknown escape '\\") + e + "'");
      }
    }
  }

  std::string s_;
  size_t pos_ = 0;
  int line_;
};

// ---------------------------------------------------------------------------
// The parsed source

struct Type {
  uint16_t kind = 0;
  bool bare = false;              // kind<N>: the kind number alone
  std::shared_ptr<Type> element;  // kind 6
  int64_t count = 0;              // kind 6
  std::string name;               // 10: native type, 11: class or "null", 13: enum name
  std::string enumClass;          // 13
  uint32_t nativeSize = 4;        // 10
  uint32_t nativeAlign = 4;       // 10
};

uint64_t TypeSize(const Type& t) {
  if (t.bare && (t.kind == 6 || t.kind == 10)) return 0;
  switch (t.kind) {
    case 0: return 0;
    case 1: case 5: case 9: case 12: return 1;
    case 2: case 3: case 7: case 8: case 11: case 13: return 4;
    case 4: return 2;
    case 6: return static_cast<uint64_t>(t.count & 0x7FF) * TypeSize(*t.element);
    case 10: return t.nativeSize;
    default: return 0;
  }
}

uint32_t TypeAlign(const Type& t) {
  if (t.bare && (t.kind == 6 || t.kind == 10)) return 1;
  switch (t.kind) {
    case 4: return 2;
    case 2: case 3: case 7: case 8: case 11: case 13: return 4;
    case 6: return TypeAlign(*t.element);
    case 10: return t.nativeAlign == 0 ? 1 : t.nativeAlign;
    default: return 1;
  }
}

// The innermost type, stepping through arrays.
const Type& Innermost(const Type& t) {
  const Type* p = &t;
  while (p->kind == 6 && !p->bare && p->element) p = p->element.get();
  return *p;
}

uint64_t AlignUp(uint64_t v, uint64_t a) { return a <= 1 ? v : (v + a - 1) / a * a; }

struct Init {
  enum Kind { kDefault, kInt, kFloat, kString, kNew, kNull, kBytes, kNone, kFloats, kSymbol, kWaypoints } kind = kDefault;
  int64_t i = 0;
  double f = 0;
  std::string s;  // string text, symbol name or class to instantiate
  std::vector<uint8_t> bytes;
  std::vector<float> floats;
  std::vector<WaypointRecord> waypoints;
};

struct Var {
  std::string name;
  Type type;
  int64_t offset = 0;
  bool explicitOffset = false;
  Init init;
  int line = 0;
};

struct Decl {
  std::string name;
  Type result;
  std::vector<Var> params;
  uint8_t flags = 0;
  uint8_t callKind = 0;
  uint16_t slot = 0;
  uint64_t paramEnd = 0;  // frame bytes used by the result address and parameters
  int line = 0;
};

// A function or declaration reference: NAME, CLASS.NAME or CLASS.#N.
struct Ref {
  std::string cls;  // empty: the class being assembled
  std::string name;
  int64_t index = -1;
  int line = 0;
};

// A state: a number or a state name.
struct StateRef {
  int64_t number = -1;
  std::string name;
  int line = 0;
};

enum class Form {
  kNone, kLit, kImm, kU8, kU16, kStr, kLocal, kInst, kMember, kN, kClassInline, kNClassInline, kJump, kFunc,
  kDecl, kClassDecl, kStart, kBranch, kCast, kRawOp, kWord, kFixup, kLabel
};

struct Instr {
  Form form = Form::kNone;
  int op = 0;
  int line = 0;
  int64_t n = 0;
  bool hasNumber = false;
  bool isFloat = false;
  double f = 0;
  std::string label;   // label defined (kLabel) or referred to
  std::string name;    // string text, variable/local name, class
  std::string member;  // kMember: CLASS.VAR's variable
  Ref ref;
  bool nullRef = false;
  std::vector<int64_t> raw;  // kFixup
};

struct Func {
  int decl = -1;  // -1: an empty entry
  bool native = false;
  std::vector<Var> locals;
  uint64_t cursor = 0;  // next free frame byte
  int64_t frame = -1;
  uint16_t stack = 16;
  std::vector<Instr> code;
  int line = 0;
};

struct Entry {
  StateRef state;
  Ref fn;
};

struct Impl {
  int64_t slot = 0;
  StateRef state;
  Ref fn;
};

struct Attach {
  std::string cls;
  int64_t offset = 0;
  int line = 0;
};

struct Package;

struct Class {
  std::string name;
  Package* pkg = nullptr;
  int line = 0;
  bool hasParent = false;
  std::string parent;
  int64_t index = -1;
  bool isNative = false;
  uint16_t nativeAlign = 0;
  uint16_t nativeSize = 0;
  int64_t flags = -1;
  int64_t size = -1;
  uint16_t reserved = 0;
  std::vector<std::string> states;
  std::vector<std::pair<std::string, std::vector<int32_t>>> enums;
  std::vector<Var> vars;
  std::vector<Decl> decls;
  std::vector<Func> funcs;
  bool ownEntries = false;
  std::vector<Entry> entries;
  int64_t entryCount = -1;
  int64_t dispatchSlots = -1;
  int dispatchLine = 0;
  std::vector<Impl> impls;
  std::map<int64_t, std::pair<int64_t, int>> slotCounts;  // slot -> (count, line)
  std::vector<Attach> attaches;
  int layoutState = 0;  // 0 not done, 1 in progress, 2 done
  uint32_t instanceSize = 0;
};

struct Package {
  std::string name;
  int line = 0;
  uint32_t stamp = 0;
  uint16_t version = 8;
  std::vector<std::string> imports;
  std::vector<std::string> listClasses;
  bool hasGroup = false;
  int groupLine = 0;
  std::string key;
  uint16_t groupVersion = 4;
  std::vector<std::pair<std::string, int>> refs;
  std::vector<Class*> classes;
  std::vector<std::string> uses;  // classes named by index, in first-use order
};

struct Source {
  std::vector<std::unique_ptr<Package>> packages;
  std::vector<std::unique_ptr<Class>> classes;

  // A class of the source by name: the block's own first, then any other.
  Class* FindClass(const std::string& name, const Package* prefer) const {
    if (prefer != nullptr) {
      for (Class* c : prefer->classes) {
        if (c->name == name) return c;
      }
    }
    for (const auto& c : classes) {
      if (c->name == name) return c.get();
    }
    return nullptr;
  }

  Class* ParentOf(const Class* c) const { return c->hasParent ? FindClass(c->parent, c->pkg) : nullptr; }
};

// ---------------------------------------------------------------------------
// Mnemonics

struct Mnemonic {
  const char* name;
  int op;
  Form form;
};

// The assembler form of an opcode: what its operand and inline words take.
Form FormOf(const vrk::ScriptOpInfo& info) {
  using vrk::ScriptInline;
  using vrk::ScriptOperand;
  switch (info.inlineWords) {
    case ScriptInline::kLiteral: return Form::kLit;
    case ScriptInline::kNativeType: return info.operand == ScriptOperand::kCount ? Form::kNClassInline : Form::kClassInline;
    case ScriptInline::kFunction: return Form::kFunc;
    case ScriptInline::kFunctionOrNull: return Form::kStart;
    case ScriptInline::kDeclaration: return Form::kDecl;
    case ScriptInline::kClassDecl: return Form::kClassDecl;
    case ScriptInline::kNone: break;
  }
  switch (info.operand) {
    case ScriptOperand::kNone: case ScriptOperand::kFlag: return Form::kNone;
    case ScriptOperand::kImm: return Form::kImm;
    case ScriptOperand::kByte: return Form::kU8;
    case ScriptOperand::kShort: return Form::kU16;
    case ScriptOperand::kLocal: return Form::kLocal;
    case ScriptOperand::kInstance: return Form::kInst;
    case ScriptOperand::kMember: return Form::kMember;
    case ScriptOperand::kCount: return Form::kN;
    case ScriptOperand::kJump: return Form::kJump;
    case ScriptOperand::kSkip: return Form::kBranch;
    case ScriptOperand::kSymbol: return Form::kCast;
  }
  return Form::kNone;
}

// Every opcode of the list by its mnemonic, then the statements that are
// not opcodes: "str" (a short whose symbol a fix-up writes), raw opcodes,
// raw words and raw fix-ups.
std::vector<Mnemonic> BuildMnemonics() {
  std::vector<Mnemonic> list;
  for (uint32_t op = 0; op < vrk::kScriptOpCount; ++op) {
    const vrk::ScriptOpInfo& info = vrk::kScriptOps[op];
    if (info.mnemonic != nullptr) list.push_back({info.mnemonic, static_cast<int>(op), FormOf(info)});
  }
  list.push_back({"str", vrk::ToByte(vrk::SymbolFixupOp(vrk::kFixupShortSymbol)), Form::kStr});
  list.push_back({"op", -1, Form::kRawOp});
  list.push_back({"word", -1, Form::kWord});
  list.push_back({"fixup", -1, Form::kFixup});
  return list;
}

const Mnemonic* FindMnemonic(const std::string& name) {
  static const std::vector<Mnemonic> kMnemonics = BuildMnemonics();
  for (const Mnemonic& m : kMnemonics) {
    if (name == m.name) return &m;
  }
  return nullptr;
}

// Code words an instruction takes (the instruction word and its inline words).
uint32_t WordCount(const Instr& in) {
  switch (in.form) {
    case Form::kFixup: case Form::kLabel: return 0;
    case Form::kStr: case Form::kRawOp: case Form::kWord: return 1;
    default: return 1 + vrk::InlineWordCount(vrk::ScriptOpInfoOf(static_cast<uint32_t>(in.op)).inlineWords);
  }
}

// ---------------------------------------------------------------------------
// Parsing: statements into the source model. Class names that code and link
// data refer to by object-table index are noted per package as they appear.

class Parser {
 public:
  explicit Parser(Source& src) : src_(src) {}

  void Line(int line, const std::string& raw) {
    Cursor c(StripComment(raw), line);
    if (c.AtEnd()) return;
    if (fn_ != nullptr) return FunctionLine(c);
    const std::string word = c.RawWord();
    if (word == "package") return PackageLine(c);
    if (pkg_ == nullptr) Fail(line, "expected 'package' before '" + word + "'");
    if (cls_ != nullptr) return ClassLine(c, word);
    if (word == "import") {
      pkg_->imports.push_back(c.Ident("package name"));
    } else if (word == "listclass") {
      pkg_->listClasses.push_back(c.Ident("class name"));
    } else if (word == "group") {
      GroupLine(c);
    } else if (word == "ref") {
      const std::string name = c.Ident("class name");
      pkg_->refs.emplace_back(name, line);
      Use(name);
    } else if (word == "class") {
      ClassStart(c);
    } else {
      Fail(line, "unknown statement '" + word + "'");
    }
    c.ExpectEnd();
  }

  void Finish(int lastLine) {
    if (fn_ != nullptr) Fail(lastLine, "function without 'end'");
    if (cls_ != nullptr) Fail(lastLine, "class '" + cls_->name + "' without 'end'");
  }

 private:
  void Use(const std::string& cls) { pkg_->uses.push_back(cls); }

  void PackageLine(Cursor& c) {
    if (fn_ != nullptr || cls_ != nullptr) Fail(c.Line(), "'package' inside a class");
    auto p = std::make_unique<Package>();
    p->name = c.Ident("package name");
    p->line = c.Line();
    while (!c.AtEnd()) {
      if (c.TakeWord("stamp")) {
        p->stamp = static_cast<uint32_t>(c.Int("stamp", INT32_MIN, UINT32_MAX));
      } else if (c.TakeWord("version")) {
        p->version = static_cast<uint16_t>(c.Int("version", 0, 0xFFFF));
      } else {
        Fail(c.Line(), "unexpected " + Cursor::Describe(c.Peek()) + " in 'package'");
      }
    }
    for (const auto& other : src_.packages) {
      if (other->name == p->name) Fail(c.Line(), "package '" + p->name + "' defined twice");
    }
    pkg_ = p.get();
    src_.packages.push_back(std::move(p));
  }

  void GroupLine(Cursor& c) {
    if (pkg_->hasGroup) Fail(c.Line(), "a second 'group' in package '" + pkg_->name + "'");
    pkg_->hasGroup = true;
    pkg_->groupLine = c.Line();
    while (!c.AtEnd()) {
      if (c.TakeWord("key")) {
        pkg_->key = c.Ident("key class name");
      } else if (c.TakeWord("version")) {
        pkg_->groupVersion = static_cast<uint16_t>(c.Int("group version", 0, 0xFFFF));
      } else {
        Fail(c.Line(), "unexpected " + Cursor::Describe(c.Peek()) + " in 'group'");
      }
    }
  }

  void ClassStart(Cursor& c) {
    auto k = std::make_unique<Class>();
    k->name = c.Ident("class name");
    k->pkg = pkg_;
    k->line = c.Line();
    for (Class* other : pkg_->classes) {
      if (other->name == k->name) Fail(c.Line(), "class '" + k->name + "' defined twice in package '" + pkg_->name + "'");
    }
    while (!c.AtEnd()) {
      if (c.TakeWord("extends")) {
        k->hasParent = true;
        k->parent = c.Ident("parent class name");
        Use(k->parent);
      } else if (c.TakeWord("index")) {
        k->index = c.Int("class index", 0, 0xFFFF);
      } else if (c.TakeWord("native")) {
        k->isNative = true;
        k->nativeAlign = static_cast<uint16_t>(c.Int("native alignment", 0, 0xFFFF));
        k->nativeSize = static_cast<uint16_t>(c.Int("native size", 0, 0xFFFF));
      } else if (c.TakeWord("flags")) {
        k->flags = c.Int("class flags", 0, 0xFFFF);
      } else if (c.TakeWord("size")) {
        k->size = c.Int("instance size", 0, 0xFFFF);
      } else if (c.TakeWord("reserved")) {
        k->reserved = static_cast<uint16_t>(c.Int("reserved", 0, 0xFFFF));
      } else {
        Fail(c.Line(), "unexpected " + Cursor::Describe(c.Peek()) + " in 'class'");
      }
    }
    if (k->index < 0) k->index = static_cast<int64_t>(pkg_->classes.size());
    cls_ = k.get();
    pkg_->classes.push_back(k.get());
    src_.classes.push_back(std::move(k));
  }

  // --- class body

  void ClassLine(Cursor& c, const std::string& word) {
    const int line = c.Line();
    if (word == "end") {
      c.ExpectEnd();
      if (cls_->dispatchSlots < 0 && (!cls_->impls.empty() || !cls_->slotCounts.empty())) {
        int first = cls_->impls.empty() ? INT32_MAX : cls_->impls.front().state.line;
        for (const auto& s : cls_->slotCounts) first = std::min(first, s.second.second);
        Fail(first, "'impl' or 'states' without 'dispatch' in class '" + cls_->name + "'");
      }
      cls_ = nullptr;
      return;
    }
    if (word == "state") {
      const std::string name = c.Ident("state name");
      if (std::find(cls_->states.begin(), cls_->states.end(), name) != cls_->states.end()) {
        Fail(line, "state '" + name + "' defined twice");
      }
      cls_->states.push_back(name);
    } else if (word == "enum") {
      std::pair<std::string, std::vector<int32_t>> e;
      e.first = c.Ident("enum name");
      for (const auto& other : cls_->enums) {
        if (other.first == e.first) Fail(line, "enum '" + e.first + "' defined twice");
      }
      while (!c.AtEnd()) e.second.push_back(static_cast<int32_t>(c.Int("enum value", INT32_MIN, UINT32_MAX)));
      cls_->enums.push_back(std::move(e));
    } else if (word == "var") {
      Var v = VarDef(c, "variable");
      for (const Var& other : cls_->vars) {
        if (other.name == v.name) Fail(line, "variable '" + v.name + "' defined twice");
      }
      cls_->vars.push_back(std::move(v));
    } else if (word == "decl" || word == "func" || word == "native") {
      FunctionStart(c, word);
    } else if (word == "empty") {
      Func f;
      f.line = line;
      cls_->funcs.push_back(std::move(f));
    } else if (word == "entry") {
      Entry e;
      e.state = State(c);
      e.fn = FuncRef(c, false);
      cls_->ownEntries = true;
      cls_->entries.push_back(std::move(e));
    } else if (word == "entries") {
      cls_->entryCount = c.Int("state-entry count", 0, 0xFFFF);
      cls_->ownEntries = true;
    } else if (word == "dispatch") {
      cls_->dispatchSlots = c.Int("slot count", 0, 0xFFFF);
      cls_->dispatchLine = line;
    } else if (word == "impl") {
      Impl i;
      i.slot = c.Int("slot", 0, 0xFFFE);
      i.state = State(c);
      i.fn = FuncRef(c, false);
      cls_->impls.push_back(std::move(i));
    } else if (word == "states") {
      const int64_t slot = c.Int("slot", 0, 0xFFFE);
      const int64_t count = c.Int("state count", 0, 0xFFFF);
      if (cls_->slotCounts.count(slot) != 0) Fail(line, "state count of slot " + std::to_string(slot) + " given twice");
      cls_->slotCounts[slot] = {count, line};
    } else if (word == "attach") {
      Attach a;
      a.cls = c.Ident("class name");
      c.ExpectPunct("@");
      a.offset = c.Int("offset", 0, 0xFFFF);
      a.line = line;
      Use(a.cls);
      cls_->attaches.push_back(std::move(a));
    } else {
      Fail(line, "unknown statement '" + word + "' in class '" + cls_->name + "'");
    }
    c.ExpectEnd();
  }

  StateRef State(Cursor& c) {
    StateRef s;
    s.line = c.Line();
    const Token t = c.Next();
    if (t.kind == Tk::kInt) {
      s.number = c.CheckRange(t.i, "state", 0, 0xFFFE);
    } else if (t.kind == Tk::kIdent) {
      s.name = t.text;
    } else {
      Fail(c.Line(), "expected a state (number or name)" + Cursor::Found(t));
    }
    return s;
  }

  // NAME, CLASS.NAME or CLASS.#N. useClass: the class goes into the object table.
  Ref FuncRef(Cursor& c, bool useClass) {
    Ref r;
    r.line = c.Line();
    const std::string first = c.Ident("function or declaration reference");
    if (!c.TakePunct(".")) {
      r.name = first;
      return r;
    }
    r.cls = first;
    if (c.TakePunct("#")) {
      r.index = c.Int("function or declaration index", 0, 0xFFFE);
    } else {
      r.name = c.Ident("function or declaration name");
    }
    if (useClass) Use(r.cls);
    return r;
  }

  // Types nest at most this deep (arrays and kind7<T>), which keeps the
  // recursive walks over them shallow; well beyond what loaders accept.
  static constexpr int kMaxTypeDepth = 64;

  Type ParseType(Cursor& c, int depth = 0) {
    if (depth > kMaxTypeDepth) Fail(c.Line(), "a type nested too deeply");
    Type t = BaseType(c, depth);
    while (c.TakePunct("[")) {
      if (++depth > kMaxTypeDepth) Fail(c.Line(), "a type nested too deeply");
      Type a;
      a.kind = 6;
      a.count = c.Int("array count", INT32_MIN, INT32_MAX);
      c.ExpectPunct("]");
      a.element = std::make_shared<Type>(std::move(t));
      t = std::move(a);
    }
    return t;
  }

  Type BaseType(Cursor& c, int depth) {
    const std::string word = c.Ident("a type");
    static const std::pair<const char*, uint16_t> kBasic[] = {
        {"void", 0}, {"bool", 1}, {"int", 2}, {"float", 3}, {"string", 4}, {"char", 5}, {"kind9", 9}, {"kind12", 12}};
    Type t;
    for (const auto& b : kBasic) {
      if (word == b.first) {
        t.kind = b.second;
        return t;
      }
    }
    if (word == "object") {
      t.kind = 11;
      c.ExpectPunct("<");
      t.name = c.Ident("class name or null");
      c.ExpectPunct(">");
      if (t.name != "null") Use(t.name);
    } else if (word == "native") {
      t.kind = 10;
      c.ExpectPunct("<");
      t.name = c.Ident("native type name");
      Use(t.name);
      if (c.TakePunct(",")) {
        t.nativeSize = static_cast<uint32_t>(c.Int("native value size", 0, 0xFFFF));
        c.ExpectPunct(",");
        t.nativeAlign = static_cast<uint32_t>(c.Int("native value alignment", 1, 0xFFFF));
      }
      c.ExpectPunct(">");
    } else if (word == "enum") {
      t.kind = 13;
      c.ExpectPunct("<");
      t.enumClass = c.Ident("class name");
      c.ExpectPunct(".");
      t.name = c.Ident("enum name");
      c.ExpectPunct(">");
      Use(t.enumClass);
    } else if (word == "kind7" || word == "kind8") {
      t.kind = word == "kind7" ? 7 : 8;
      if (c.TakePunct("<")) {
        ParseType(c, depth + 1);
        c.ExpectPunct(">");
      }
    } else if (word == "kind") {
      c.ExpectPunct("<");
      t.kind = static_cast<uint16_t>(c.Int("kind", 0, 0xFFFF));
      c.ExpectPunct(">");
      t.bare = true;
    } else {
      Fail(c.Line(), "unknown type '" + word + "'");
    }
    return t;
  }

  Init ParseInit(Cursor& c, const Type& type) {
    Init in;
    const int line = c.Line();
    const uint16_t k = type.kind;
    const Token t = c.Peek();
    auto wrong = [&]() { Fail(line, "initial value " + Cursor::Describe(t) + " does not suit the variable's type"); };
    switch (k) {
      case 1: case 5:
        if (t.kind == Tk::kIdent && (t.text == "true" || t.text == "false") && k == 1) {
          c.Next();
          in.kind = Init::kInt;
          in.i = t.text == "true" ? 1 : 0;
        } else if (t.kind == Tk::kInt || t.kind == Tk::kChar) {
          c.Next();
          in.kind = Init::kInt;
          in.i = c.CheckRange(t.i, "initial value", -128, 255);
        } else {
          wrong();
        }
        break;
      case 2: case 13:
        if (t.kind != Tk::kInt) wrong();
        c.Next();
        in.kind = Init::kInt;
        in.i = c.CheckRange(t.i, "initial value", INT32_MIN, UINT32_MAX);
        break;
      case 3:
        if (t.kind == Tk::kInt) {
          in.f = static_cast<double>(t.i);
        } else if (t.kind == Tk::kFloat) {
          in.f = t.f;
        } else {
          wrong();
        }
        c.Next();
        in.kind = Init::kFloat;
        break;
      case 4:
        if (t.kind != Tk::kString) wrong();
        c.Next();
        in.kind = Init::kString;
        in.s = t.text;
        break;
      case 10:
        if (c.TakeWord("none")) {
          in.kind = Init::kNone;
        } else if (c.TakeWord("floats")) {
          in.kind = Init::kFloats;
          while (!c.AtEnd()) in.floats.push_back(FloatValue(c, "a float"));
          if (in.floats.empty()) Fail(line, "floats needs at least one value");
        } else if (c.TakeWord("symbol")) {
          in.kind = Init::kSymbol;
          const Token name = c.Next();
          if (name.kind != Tk::kIdent && name.kind != Tk::kString) Fail(line, "symbol needs a name" + Cursor::Found(name));
          in.s = name.text;
        } else if (c.TakeWord("waypoints")) {
          in.kind = Init::kWaypoints;
          while (!c.AtEnd()) in.waypoints.push_back(Waypoint(c));
        } else if (c.TakeWord("bytes")) {
          in.kind = Init::kBytes;
          while (!c.AtEnd()) {
            std::string w = c.RawWord();
            if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) w = w.substr(2);
            unsigned v = 0;
            auto r = std::from_chars(w.data(), w.data() + w.size(), v, 16);
            if (w.empty() || w.size() > 2 || r.ec != std::errc() || r.ptr != w.data() + w.size()) {
              Fail(line, "bad byte '" + w + "' (two hex digits)");
            }
            in.bytes.push_back(static_cast<uint8_t>(v));
          }
        } else {
          wrong();
        }
        break;
      case 11:
        if (c.TakeWord("null")) {
          in.kind = Init::kNull;
        } else if (c.TakeWord("new")) {
          in.kind = Init::kNew;
          in.s = c.Ident("class name");
          Use(in.s);
        } else {
          wrong();
        }
        break;
      default:
        Fail(line, "variables of kind " + std::to_string(k) + " take no initial value");
    }
    return in;
  }

  static float FloatValue(Cursor& c, const char* what) {
    const Token t = c.Next();
    if (t.kind == Tk::kInt) return static_cast<float>(t.i);
    if (t.kind != Tk::kFloat) Fail(c.Line(), std::string("expected ") + what + Cursor::Found(t));
    return static_cast<float>(t.f);
  }
  static std::string Text(Cursor& c, const char* what) {
    const Token t = c.Next();
    if (t.kind != Tk::kString) Fail(c.Line(), std::string("expected ") + what + " (a quoted text)" + Cursor::Found(t));
    return t.text;
  }
  static int32_t Int32(Cursor& c, const char* what) {
    return static_cast<int32_t>(c.Int(what, INT32_MIN, INT32_MAX));
  }

  // (x, y, z, "A", "B", valueA, valueB, valueC, "C", "D", valueD, "sound", valueE, flag)
  static WaypointRecord Waypoint(Cursor& c) {
    WaypointRecord p;
    c.ExpectPunct("(");
    p.x = FloatValue(c, "x");
    c.ExpectPunct(",");
    p.y = FloatValue(c, "y");
    c.ExpectPunct(",");
    p.z = FloatValue(c, "z");
    c.ExpectPunct(",");
    p.nameA = Text(c, "name A");
    c.ExpectPunct(",");
    p.nameB = Text(c, "name B");
    c.ExpectPunct(",");
    p.valueA = Int32(c, "value A");
    c.ExpectPunct(",");
    p.valueB = FloatValue(c, "value B");
    c.ExpectPunct(",");
    p.valueC = FloatValue(c, "value C");
    c.ExpectPunct(",");
    p.nameC = Text(c, "name C");
    c.ExpectPunct(",");
    p.nameD = Text(c, "name D");
    c.ExpectPunct(",");
    p.valueD = Int32(c, "value D");
    c.ExpectPunct(",");
    p.sound = Text(c, "sound name");
    c.ExpectPunct(",");
    p.valueE = FloatValue(c, "value E");
    c.ExpectPunct(",");
    if (c.TakeWord("true")) {
      p.flag = true;
    } else if (!c.TakeWord("false")) {
      p.flag = c.Int("flag", 0, 1) != 0;
    }
    c.ExpectPunct(")");
    return p;
  }

  // TYPE NAME [@OFFSET] [= INIT]
  Var VarDef(Cursor& c, const char* what) {
    Var v;
    v.line = c.Line();
    v.type = ParseType(c);
    v.name = c.Ident((std::string(what) + " name").c_str());
    if (c.TakePunct("@")) {
      v.offset = c.Int("offset", INT32_MIN, UINT32_MAX);
      v.explicitOffset = true;
    }
    if (c.TakePunct("=")) v.init = ParseInit(c, v.type.bare ? Type{} : v.type);
    return v;
  }

  // Places a frame value at the next offset aligned to its type (or at its
  // own offset) and moves the cursor past it.
  static void Place(Var& v, uint64_t& cursor) {
    if (!v.explicitOffset) v.offset = static_cast<int64_t>(AlignUp(cursor, TypeAlign(v.type)));
    const int64_t end = v.offset + static_cast<int64_t>(TypeSize(v.type));
    if (end > static_cast<int64_t>(cursor)) cursor = static_cast<uint64_t>(end);
  }

  void FunctionStart(Cursor& c, const std::string& word) {
    const int line = c.Line();
    Decl d;
    d.line = line;
    d.name = c.Ident("function name");
    for (const Decl& other : cls_->decls) {
      if (other.name == d.name) Fail(line, "declaration '" + d.name + "' defined twice");
    }
    c.ExpectPunct("(");
    if (!c.TakePunct(")")) {
      do {
        Var p;
        p.line = line;
        p.type = ParseType(c);
        p.name = c.Ident("parameter name");
        if (c.TakePunct("@")) {
          p.offset = c.Int("offset", INT32_MIN, UINT32_MAX);
          p.explicitOffset = true;
        }
        for (const Var& other : d.params) {
          if (other.name == p.name) Fail(line, "parameter '" + p.name + "' defined twice");
        }
        d.params.push_back(std::move(p));
      } while (c.TakePunct(","));
      c.ExpectPunct(")");
    }
    if (c.TakePunct("->")) d.result = ParseType(c);
    Func f;
    f.line = line;
    f.native = word == "native";
    while (!c.AtEnd()) {
      if (c.TakeWord("slot")) {
        d.slot = static_cast<uint16_t>(c.Int("slot", 0, 0xFFFF));
      } else if (c.TakeWord("kind")) {
        d.callKind = static_cast<uint8_t>(c.Int("call kind", 0, 0xFF));
      } else if (c.TakeWord("flags")) {
        d.flags = static_cast<uint8_t>(c.Int("flags", 0, 0xFF));
      } else if (word != "decl" && c.TakeWord("stack")) {
        f.stack = static_cast<uint16_t>(c.Int("stack depth", 0, 0xFFFF));
      } else if (word != "decl" && c.TakeWord("frame")) {
        f.frame = c.Int("frame size", 0, 0xFFFF);
      } else {
        Fail(line, "unexpected " + Cursor::Describe(c.Peek()) + " in '" + word + "'");
      }
    }
    uint64_t cursor = d.result.kind != 0 ? 4 : 0;
    for (Var& p : d.params) Place(p, cursor);
    d.paramEnd = cursor;
    cls_->decls.push_back(std::move(d));
    if (word == "decl") return;
    f.decl = static_cast<int>(cls_->decls.size() - 1);
    f.cursor = cursor;
    cls_->funcs.push_back(std::move(f));
    if (word == "func") {
      fn_ = &cls_->funcs.back();
    } else {
      FinishFrame(cls_->funcs.back());
    }
  }

  static void FinishFrame(Func& f) {
    if (f.frame >= 0) return;
    const uint64_t frame = AlignUp(f.cursor, 4);
    if (frame > 0xFFFF) Fail(f.line, "frame data of " + std::to_string(frame) + " bytes does not fit 16 bits");
    f.frame = static_cast<int64_t>(frame);
  }

  // --- function body

  void FunctionLine(Cursor& c) {
    const int line = c.Line();
    std::string word = c.RawWord();
    if (word == "end") {
      c.ExpectEnd();
      FinishFrame(*fn_);
      fn_ = nullptr;
      return;
    }
    if (word == "local") {
      Var v = VarDef(c, "local");
      const Decl& d = cls_->decls[static_cast<size_t>(fn_->decl)];
      for (const Var& other : d.params) {
        if (other.name == v.name) Fail(line, "local '" + v.name + "' has the name of a parameter");
      }
      for (const Var& other : fn_->locals) {
        if (other.name == v.name) Fail(line, "local '" + v.name + "' defined twice");
      }
      Place(v, fn_->cursor);
      fn_->locals.push_back(std::move(v));
      c.ExpectEnd();
      return;
    }
    // A label, alone or in front of an instruction.
    const size_t colon = word.find(':');
    if (colon != std::string::npos) {
      const std::string name = word.substr(0, colon);
      if (!IsName(name)) Fail(line, "bad label '" + word + "'");
      Instr l;
      l.form = Form::kLabel;
      l.label = name;
      l.line = line;
      fn_->code.push_back(std::move(l));
      word = word.substr(colon + 1);
      if (word.empty()) {
        if (c.AtEnd()) return;
        word = c.RawWord();
      }
    }
    fn_->code.push_back(Instruction(c, word));
    c.ExpectEnd();
  }

  // An operand that is a number or a name.
  void NumberOrName(Cursor& c, Instr& in, const char* what, int64_t lo, int64_t hi) {
    const Token t = c.Next();
    if (t.kind == Tk::kInt) {
      in.n = c.CheckRange(t.i, what, lo, hi);
      in.hasNumber = true;
    } else if (t.kind == Tk::kIdent) {
      in.name = t.text;
    } else {
      Fail(c.Line(), std::string("expected ") + what + Cursor::Found(t));
    }
  }

  void NumberOrLabel(Cursor& c, Instr& in, const char* what, int64_t lo, int64_t hi) {
    NumberOrName(c, in, what, lo, hi);
    in.label = in.name;
    in.name.clear();
  }

  Instr Instruction(Cursor& c, const std::string& word) {
    const Mnemonic* m = FindMnemonic(word);
    if (m == nullptr) Fail(c.Line(), "unknown instruction '" + word + "'");
    Instr in;
    in.form = m->form;
    in.op = m->op;
    in.line = c.Line();
    constexpr int64_t kMaxN = 0xFFFFFF;
    switch (m->form) {
      case Form::kNone: case Form::kLabel: break;
      case Form::kLit: {
        const Token t = c.Next();
        if (t.kind == Tk::kInt) {
          in.n = c.CheckRange(t.i, "literal", INT32_MIN, UINT32_MAX);
          in.hasNumber = true;
        } else if (t.kind == Tk::kFloat) {
          in.isFloat = true;
          in.f = t.f;
        } else if (t.kind == Tk::kIdent) {
          in.label = t.text;
        } else {
          Fail(in.line, "expected a number, a float or a label" + Cursor::Found(t));
        }
        break;
      }
      case Form::kImm: in.n = c.Int("immediate", -0x800000, 0x7FFFFF); break;
      case Form::kU8: {
        const Token t = c.Next();
        if (t.kind != Tk::kInt && t.kind != Tk::kChar) Fail(in.line, "expected a byte" + Cursor::Found(t));
        in.n = c.CheckRange(t.i, "byte", 0, 255);
        break;
      }
      case Form::kU16: in.n = c.Int("short", 0, 0xFFFF); break;
      case Form::kStr: {
        const Token t = c.Next();
        if (t.kind != Tk::kString) Fail(in.line, "expected a string in double quotes" + Cursor::Found(t));
        in.name = t.text;
        break;
      }
      case Form::kLocal: NumberOrName(c, in, "frame offset", 0, kMaxN); break;
      case Form::kInst: NumberOrName(c, in, "instance offset", 0, kMaxN); break;
      case Form::kMember:
        NumberOrName(c, in, "member offset", 0, kMaxN);
        if (!in.hasNumber) {
          c.ExpectPunct(".");
          in.member = c.Ident("variable name");
        }
        break;
      case Form::kN: in.n = c.Int("operand", 0, kMaxN); break;
      case Form::kClassInline:
        in.name = c.Ident("class name");
        Use(in.name);
        break;
      case Form::kNClassInline:
        in.n = c.Int("element count", 0, kMaxN);
        in.name = c.Ident("class name");
        Use(in.name);
        break;
      case Form::kJump: NumberOrLabel(c, in, "jump offset", -0x800000, 0x7FFFFF); break;
      case Form::kBranch: NumberOrLabel(c, in, "word count", 0, kMaxN); break;
      case Form::kFunc: case Form::kDecl: in.ref = FuncRef(c, true); break;
      case Form::kClassDecl:
        in.name = c.Ident("class name");
        Use(in.name);
        in.ref = FuncRef(c, true);
        break;
      case Form::kStart:
        if (c.TakeWord("null")) {
          in.nullRef = true;
        } else {
          in.ref = FuncRef(c, true);
        }
        in.n = c.Int("start flag", 0, kMaxN);
        break;
      case Form::kCast: in.name = c.Ident("class name"); break;
      case Form::kRawOp:
        in.op = static_cast<int>(c.Int("opcode", 0, 255));
        if (!c.AtEnd()) in.n = c.Int("operand", -0x800000, kMaxN);
        break;
      case Form::kWord: in.n = c.Int("code word", INT32_MIN, UINT32_MAX); break;
      case Form::kFixup:
        in.raw.push_back(c.Int("fix-up kind", 0, 0xFFFF));
        in.raw.push_back(c.Int("word index", 0, 0xFFFF));
        while (!c.AtEnd()) in.raw.push_back(c.Int("fix-up data", 0, 0xFFFF));
        break;
    }
    return in;
  }

  Source& src_;
  Package* pkg_ = nullptr;
  Class* cls_ = nullptr;
  Func* fn_ = nullptr;
};

// ---------------------------------------------------------------------------
// Instance layout: variables after the parent's instance data, classes of the
// source laid out parent first.

void LayoutClass(const Source& src, Class& c) {
  if (c.layoutState == 2) return;
  if (c.layoutState == 1) Fail(c.line, "class '" + c.name + "' inherits from itself");
  c.layoutState = 1;
  uint64_t base = 4;
  Class* parent = src.ParentOf(&c);
  if (parent != nullptr) {
    LayoutClass(src, *parent);
    base = parent->instanceSize;
  }
  uint64_t cursor = base;
  uint64_t end = 0;
  for (Var& v : c.vars) {
    if (!v.explicitOffset) v.offset = static_cast<int64_t>(AlignUp(cursor, TypeAlign(v.type)));
    if (v.offset > INT32_MAX) Fail(v.line, "variable '" + v.name + "' lies beyond 32-bit offsets");
    const int64_t e = v.offset + static_cast<int64_t>(TypeSize(v.type));
    if (e > static_cast<int64_t>(cursor)) cursor = static_cast<uint64_t>(e);
    if (e > static_cast<int64_t>(end)) end = static_cast<uint64_t>(e);
  }
  if (c.size >= 0) {
    c.instanceSize = static_cast<uint32_t>(c.size);
  } else {
    uint64_t size = std::max<uint64_t>(AlignUp(end, 4), 4);
    if (parent != nullptr) size = std::max(size, base);
    if (size > 0xFFFF) Fail(c.line, "instance data of class '" + c.name + "' passes 65535 bytes; give 'size'");
    c.instanceSize = static_cast<uint32_t>(size);
  }
  c.layoutState = 2;
}

// ---------------------------------------------------------------------------
// Encoding one package block.

// A fix-up entry: kind, word index, then data values; a data value is a
// number or a name (a symbol of the chunk's local list).
struct FixData {
  bool isName = false;
  uint16_t value = 0;
  std::string name;
};

struct Fixup {
  uint16_t kind = 0;
  uint16_t word = 0;
  std::vector<FixData> data;
};

struct Compiled {
  std::vector<uint32_t> words;
  std::vector<Fixup> fixups;
};

FixData Num(uint16_t v) {
  FixData d;
  d.value = v;
  return d;
}

FixData NameData(const std::string& name) {
  FixData d;
  d.isName = true;
  d.name = name;
  return d;
}

class GroupEncoder {
 public:
  GroupEncoder(const Source& src, const Package& pkg) : src_(src), pkg_(pkg) {}

  ChunkFileResource Encode() {
    BuildObjectTable();
    res_.tag = "bscripts";
    res_.name = pkg_.name;
    res_.version = 1;
    Local("");  // index 0: the empty name, for empty object-table entries

    std::vector<std::vector<Compiled>> code;
    for (const Class* c : pkg_.classes) code.push_back(CompileClass(*c));
    AddEmptyEntry();

    ResourceWriter w;
    w.WriteU16(pkg_.groupVersion);
    w.WriteSymbolIndex(Local(pkg_.name));
    w.WriteSymbolIndex(Local(pkg_.key.empty() ? pkg_.classes.front()->name : pkg_.key));
    w.WriteU16(Count(pkg_.classes.size(), pkg_.line, "classes"));
    for (const Class* c : pkg_.classes) w.WriteSymbolIndex(Local(c->name));
    w.WriteU16(Count(objects_.size(), pkg_.line, "object-table entries"));
    for (const std::string& name : objects_) w.WriteSymbolIndex(Local(name));
    w.Align(4);
    w.WriteU16(Count(pkg_.refs.size(), pkg_.groupLine, "referenced classes"));
    for (const auto& r : pkg_.refs) w.WriteU16(Obj(r.first, r.second));
    for (size_t i = 0; i < pkg_.classes.size(); ++i) {
      const size_t at = SizeWord(w);
      WriteRecord(w, *pkg_.classes[i], code[i]);
      EndPart(w, at);
    }
    for (size_t i = 0; i < pkg_.classes.size(); ++i) {
      const size_t at = SizeWord(w);
      WriteLink(w, *pkg_.classes[i], code[i]);
      EndPart(w, at);
    }
    w.WriteU32(0);  // the size word after the last link section is not used
    res_.body = w.Take();
    return std::move(res_);
  }

 private:
  static size_t SizeWord(ResourceWriter& w) {
    w.WriteU32(0);
    return w.Size() - 4;
  }
  // A part's size counts from after its size word up to the next size word.
  static void EndPart(ResourceWriter& w, size_t at) {
    w.Align(4);
    w.PatchU32(at, static_cast<uint32_t>(w.Size() - at - 4));
  }

  static uint16_t Count(size_t n, int line, const char* what) {
    if (n > 0xFFFF) Fail(line, std::string("too many ") + what + " for a 16-bit count");
    return static_cast<uint16_t>(n);
  }

  // Items that link data refers to by a 16-bit index, where 0xFFFF ends a list.
  static uint16_t IndexedCount(size_t n, int line, const char* what) {
    if (n >= 0xFFFF) Fail(line, std::string("too many ") + what + " for 16-bit indexes");
    return static_cast<uint16_t>(n);
  }

  uint16_t Local(const std::string& name) {
    if (res_.locals.size() >= 0xFFFF &&
        std::find(res_.locals.begin(), res_.locals.end(), name) == res_.locals.end()) {
      Fail(pkg_.line, "too many names in package '" + pkg_.name + "'");
    }
    return LocalIndex(res_.locals, name);
  }

  // --- object table

  static bool NeedsEmptyEntry(const std::vector<Var>& vars) {
    for (const Var& v : vars) {
      if (v.type.kind == 11 && !v.type.bare && v.init.kind != Init::kNew) return true;
    }
    return false;
  }

  void BuildObjectTable() {
    for (const Class* c : pkg_.classes) AddObject(c->name);
    for (const std::string& name : pkg_.uses) AddObject(name);
  }

  // The empty entry that object variables without a class to instantiate
  // refer to; after every class the code needs.
  void AddEmptyEntry() {
    bool empty = false;
    for (const Class* c : pkg_.classes) {
      empty = empty || NeedsEmptyEntry(c->vars);
      for (const Func& f : c->funcs) empty = empty || NeedsEmptyEntry(f.locals);
    }
    if (empty) {
      emptyIndex_ = static_cast<uint16_t>(objects_.size());
      objects_.push_back("");
    }
    if (objects_.size() > 0xFFFF) Fail(pkg_.line, "too many object-table entries");
    tableClosed_ = true;
  }

  void AddObject(const std::string& name) {
    if (std::find(objects_.begin(), objects_.end(), name) == objects_.end()) objects_.push_back(name);
  }

  // A class's object-table index. Classes found while compiling code (the
  // ancestor that defines a called function) join the table until it is written.
  uint16_t Obj(const std::string& name, int line) {
    auto it = std::find(objects_.begin(), objects_.end(), name);
    if (it == objects_.end() && !tableClosed_ && !name.empty()) {
      objects_.push_back(name);
      it = objects_.end() - 1;
    }
    if (name.empty() || it == objects_.end()) Fail(line, "class '" + name + "' is not in the object table");
    return static_cast<uint16_t>(it - objects_.begin());
  }

  // --- lookups

  const Class& SourceClass(const std::string& name, int line, const char* why) const {
    const Class* c = src_.FindClass(name, &pkg_);
    if (c == nullptr) Fail(line, "class '" + name + "' is not defined in this source" + why);
    return *c;
  }

  static int FindFunction(const Class& c, const std::string& name) {
    for (size_t i = 0; i < c.funcs.size(); ++i) {
      const Func& f = c.funcs[i];
      if (f.decl >= 0 && c.decls[static_cast<size_t>(f.decl)].name == name) return static_cast<int>(i);
    }
    return -1;
  }

  static int FindDecl(const Class& c, const std::string& name) {
    for (size_t i = 0; i < c.decls.size(); ++i) {
      if (c.decls[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }

  // (object-table index, function or declaration index) of a reference in
  // code. A bare NAME is looked for in the class, then in its ancestors.
  std::pair<uint16_t, uint16_t> CodeRef(const Class& self, const Ref& r, bool decl) {
    const char* what = decl ? "declaration" : "function";
    if (r.cls.empty()) {
      for (const Class* cur = &self; cur != nullptr; cur = src_.ParentOf(cur)) {
        const int index = decl ? FindDecl(*cur, r.name) : FindFunction(*cur, r.name);
        if (index >= 0xFFFF) Fail(r.line, std::string(what) + " index too large");
        if (index >= 0) return {Obj(cur->name, r.line), static_cast<uint16_t>(index)};
      }
      Fail(r.line, std::string("no ") + what + " '" + r.name + "' in class '" + self.name + "' or its parents");
    }
    if (r.index >= 0) return {Obj(r.cls, r.line), static_cast<uint16_t>(r.index)};
    const Class& target = SourceClass(r.cls, r.line, " (refer to its members by index: CLASS.#N)");
    const int index = decl ? FindDecl(target, r.name) : FindFunction(target, r.name);
    if (index < 0) Fail(r.line, std::string("no ") + what + " '" + r.name + "' in class '" + target.name + "'");
    if (index >= 0xFFFF) Fail(r.line, std::string(what) + " index too large");
    return {Obj(target.name, r.line), static_cast<uint16_t>(index)};
  }

  // (depth, function index) of a function of the class or an ancestor.
  std::pair<uint16_t, uint16_t> LinkRef(const Class& self, const Ref& r) const {
    uint16_t depth = 0;
    const Class* cur = &self;
    if (r.cls.empty()) {
      for (; cur != nullptr; cur = src_.ParentOf(cur), ++depth) {
        const int index = FindFunction(*cur, r.name);
        if (index >= 0) return {depth, static_cast<uint16_t>(index)};
      }
      Fail(r.line, "no function '" + r.name + "' in class '" + self.name + "' or its parents");
    }
    while (cur->name != r.cls) {
      if (!cur->hasParent) Fail(r.line, "class '" + r.cls + "' is not '" + self.name + "' or one of its parents");
      const Class* next = src_.ParentOf(cur);
      ++depth;
      if (next == nullptr) {
        if (cur->parent != r.cls) {
          Fail(r.line, "class '" + r.cls + "' is not '" + self.name + "' or one of its parents in this source");
        }
        if (r.index < 0) Fail(r.line, "class '" + r.cls + "' is not in this source: use " + r.cls + ".#N");
        return {depth, static_cast<uint16_t>(r.index)};
      }
      cur = next;
    }
    if (r.index >= 0) return {depth, static_cast<uint16_t>(r.index)};
    const int index = FindFunction(*cur, r.name);
    if (index < 0) Fail(r.line, "no function '" + r.name + "' in class '" + cur->name + "'");
    return {depth, static_cast<uint16_t>(index)};
  }

  uint16_t StateIndex(const Class& self, const StateRef& s) const {
    if (s.number >= 0) return static_cast<uint16_t>(s.number);
    for (const Class* cur = &self; cur != nullptr; cur = src_.ParentOf(cur)) {
      auto it = std::find(cur->states.begin(), cur->states.end(), s.name);
      if (it != cur->states.end()) return static_cast<uint16_t>(it - cur->states.begin());
    }
    Fail(s.line, "no state '" + s.name + "' in class '" + self.name + "' or its parents");
  }

  const Var* FindVar(const Class& self, const std::string& name) const {
    for (const Class* cur = &self; cur != nullptr; cur = src_.ParentOf(cur)) {
      for (const Var& v : cur->vars) {
        if (v.name == name) return &v;
      }
    }
    return nullptr;
  }

  // --- code

  static uint32_t Operand(int64_t n) { return static_cast<uint32_t>(n) & 0xFFFFFFu; }

  std::vector<Compiled> CompileClass(const Class& c) {
    std::vector<Compiled> out;
    for (const Func& f : c.funcs) out.push_back(f.decl >= 0 && !f.native ? CompileFunction(c, f) : Compiled{});
    return out;
  }

  Compiled CompileFunction(const Class& c, const Func& f) {
    std::map<std::string, uint32_t> labels;
    uint64_t index = 0;
    for (const Instr& in : f.code) {
      if (in.form == Form::kLabel && !labels.emplace(in.label, static_cast<uint32_t>(index)).second) {
        Fail(in.line, "label '" + in.label + "' defined twice");
      }
      index += WordCount(in);
      if (index > INT32_MAX) Fail(in.line, "function too long");
    }
    const Decl& decl = c.decls[static_cast<size_t>(f.decl)];
    Compiled out;
    auto label = [&](const Instr& in) -> uint32_t {
      auto it = labels.find(in.label);
      if (it == labels.end()) Fail(in.line, "no label '" + in.label + "' in this function");
      return it->second;
    };
    auto fixup = [&](const Instr& in, uint16_t kind, size_t word, std::vector<FixData> data) {
      if (word > 0xFFFE) Fail(in.line, "a fix-up beyond word 65534 cannot be written");
      out.fixups.push_back(Fixup{kind, static_cast<uint16_t>(word), std::move(data)});
    };
    for (const Instr& in : f.code) {
      const size_t at = out.words.size();
      const uint32_t opword = static_cast<uint32_t>(in.op) << 24;
      switch (in.form) {
        case Form::kLabel: break;
        case Form::kNone: out.words.push_back(opword); break;
        case Form::kLit: {
          uint32_t value = 0;
          if (in.isFloat) {
            const float fl = static_cast<float>(in.f);
            std::memcpy(&value, &fl, 4);
          } else if (in.hasNumber) {
            value = static_cast<uint32_t>(in.n);
          } else {
            value = label(in);
          }
          out.words.push_back(opword);
          out.words.push_back(value);
          break;
        }
        case Form::kImm: case Form::kU8: case Form::kU16: case Form::kN: case Form::kRawOp:
          out.words.push_back(opword | Operand(in.n));
          break;
        case Form::kStr:
          out.words.push_back(opword);
          fixup(in, vrk::kFixupShortSymbol, at, {NameData(in.name)});
          break;
        case Form::kLocal: {
          int64_t offset = in.n;
          if (!in.hasNumber) offset = FrameOffset(decl, f, in);
          out.words.push_back(opword | Operand(offset));
          break;
        }
        case Form::kInst: {
          int64_t offset = in.n;
          if (!in.hasNumber) {
            const Var* v = FindVar(c, in.name);
            if (v == nullptr) Fail(in.line, "no variable '" + in.name + "' in class '" + c.name + "' or its parents");
            offset = v->offset;
          }
          if (offset < 0 || offset > 0xFFFFFF) Fail(in.line, "offset does not fit 24 bits");
          out.words.push_back(opword | Operand(offset));
          break;
        }
        case Form::kMember: {
          int64_t offset = in.n;
          if (!in.hasNumber) {
            const Class& owner = SourceClass(in.name, in.line, " (give the member's offset instead)");
            const Var* v = FindVar(owner, in.member);
            if (v == nullptr) Fail(in.line, "no variable '" + in.member + "' in class '" + owner.name + "' or its parents");
            offset = v->offset;
          }
          if (offset < 0 || offset > 0xFFFFFF) Fail(in.line, "offset does not fit 24 bits");
          out.words.push_back(opword | Operand(offset));
          break;
        }
        case Form::kClassInline: case Form::kNClassInline:
          out.words.push_back(opword | Operand(in.n));
          out.words.push_back(0);
          fixup(in, vrk::kFixupNativeType, at + 1, {Num(Obj(in.name, in.line))});
          break;
        case Form::kJump: case Form::kBranch: {
          int64_t rel = in.n;
          if (!in.label.empty()) {
            rel = static_cast<int64_t>(label(in)) - static_cast<int64_t>(at + 1);
            if (in.form == Form::kBranch && rel < 0) Fail(in.line, "branch to a label before it");
            if (rel < -0x800000 || rel > 0x7FFFFF) Fail(in.line, "jump too far");
          }
          out.words.push_back(opword | Operand(rel));
          break;
        }
        case Form::kFunc: case Form::kDecl: {
          const bool isDecl = in.form == Form::kDecl;
          const auto ref = CodeRef(c, in.ref, isDecl);
          out.words.push_back(opword);
          out.words.push_back(0);
          fixup(in, isDecl ? vrk::kFixupDeclaration : vrk::kFixupFunction, at + 1, {Num(ref.first), Num(ref.second)});
          break;
        }
        case Form::kClassDecl: {
          const uint16_t header = Obj(in.name, in.line);
          const auto ref = CodeRef(c, in.ref, true);
          out.words.push_back(opword);
          out.words.push_back(0);
          out.words.push_back(0);
          fixup(in, vrk::kFixupClassDecl, at + 1, {Num(header), Num(ref.first), Num(ref.second)});
          break;
        }
        case Form::kStart:
          out.words.push_back(opword | Operand(in.n));
          out.words.push_back(0);
          if (!in.nullRef) {
            const auto ref = CodeRef(c, in.ref, false);
            fixup(in, vrk::kFixupFunction, at + 1, {Num(ref.first), Num(ref.second)});
          }
          break;
        case Form::kCast:
          out.words.push_back(opword);
          fixup(in, vrk::kFixupCastSymbol, at, {NameData(in.name)});
          break;
        case Form::kWord: out.words.push_back(static_cast<uint32_t>(in.n)); break;
        case Form::kFixup: {
          Fixup raw{static_cast<uint16_t>(in.raw[0]), static_cast<uint16_t>(in.raw[1]), {}};
          for (size_t i = 2; i < in.raw.size(); ++i) raw.data.push_back(Num(static_cast<uint16_t>(in.raw[i])));
          out.fixups.push_back(std::move(raw));
          break;
        }
      }
    }
    return out;
  }

  static int64_t FrameOffset(const Decl& decl, const Func& f, const Instr& in) {
    for (const Var& p : decl.params) {
      if (p.name == in.name) return p.offset;
    }
    for (const Var& l : f.locals) {
      if (l.name == in.name) return l.offset;
    }
    Fail(in.line, "no parameter or local '" + in.name + "' in this function");
  }

  // --- class record

  void WriteType(ResourceWriter& w, const Type& t) {
    w.WriteU16(t.kind);
    if (t.bare) return;
    switch (t.kind) {
      case 6:
        WriteType(w, *t.element);
        w.WriteI32(static_cast<int32_t>(t.count));
        break;
      case 10: case 11: case 13: w.WriteSymbolIndex(Local(t.name)); break;
      default: break;
    }
  }

  void WriteRecord(ResourceWriter& w, const Class& c, const std::vector<Compiled>& code) {
    uint16_t flags = c.flags >= 0 ? static_cast<uint16_t>(c.flags) : 0;
    if (c.isNative) flags |= 0x04;
    w.WriteU16(static_cast<uint16_t>(c.index));
    w.WriteU16(flags);
    w.WriteU16(static_cast<uint16_t>(c.instanceSize));
    w.WriteU16(c.reserved);
    w.WriteU16(Count(c.states.size(), c.line, "states"));
    w.WriteU16(Count(c.enums.size(), c.line, "enums"));
    w.WriteU16(Count(c.vars.size(), c.line, "variables"));
    w.WriteU16(IndexedCount(c.decls.size(), c.line, "declarations"));
    w.WriteU16(IndexedCount(c.funcs.size(), c.line, "functions"));
    if (c.isNative) {
      w.WriteU16(c.nativeAlign);
      w.WriteU16(c.nativeSize);
    }
    for (const std::string& s : c.states) w.WriteSymbolIndex(Local(s));
    for (const auto& e : c.enums) {
      w.WriteU16(Count(e.second.size(), c.line, "enum values"));
      for (int32_t v : e.second) w.WriteI32(v);
    }
    for (const Var& v : c.vars) {
      w.WriteSymbolIndex(Local(v.name));
      w.WriteI32(static_cast<int32_t>(v.offset));
      WriteType(w, v.type);
    }
    for (const Decl& d : c.decls) {
      w.WriteSymbolIndex(Local(d.name));
      w.WriteU8(d.flags);
      w.WriteU8(d.callKind);
      w.WriteU16(d.slot);
      WriteType(w, d.result);
      w.WriteU16(Count(d.params.size(), d.line, "parameters"));
      for (const Var& p : d.params) {
        WriteType(w, p.type);
        w.WriteI32(static_cast<int32_t>(p.offset));
      }
    }
    for (size_t i = 0; i < c.funcs.size(); ++i) {
      const Func& f = c.funcs[i];
      if (f.decl < 0) {
        w.WriteU16(0xFFFF);
        continue;
      }
      w.WriteU16(static_cast<uint16_t>(f.decl));
      w.WriteU8(f.native ? 1 : 0);
      w.WriteU8(0);
      w.WriteU16(static_cast<uint16_t>(f.frame));
      w.WriteU16(0);
      w.WriteU16(f.stack);
      w.WriteU16(Count(f.locals.size(), f.line, "locals"));
      for (const Var& l : f.locals) {
        WriteType(w, l.type);
        w.WriteI32(static_cast<int32_t>(l.offset));
      }
      if (f.native) continue;
      w.WriteI32(static_cast<int32_t>(code[i].words.size()));
      for (uint32_t word : code[i].words) w.WriteU32(word);
    }
  }

  // --- link section

  void WriteResolution(ResourceWriter& w, const Type& t, int line) {
    const Type& inner = Innermost(t);
    if (inner.kind != 13 || inner.bare) return;
    const Class& owner = SourceClass(inner.enumClass, line, " (enum types need the class's enums)");
    int index = -1;
    for (size_t i = 0; i < owner.enums.size(); ++i) {
      if (owner.enums[i].first == inner.name) index = static_cast<int>(i);
    }
    if (index < 0) Fail(line, "no enum '" + inner.name + "' in class '" + owner.name + "'");
    w.WriteU16(Obj(inner.enumClass, line));
    w.WriteU16(static_cast<uint16_t>(index));
  }

  void WriteIndexList(ResourceWriter& w, const std::vector<Var>& vars) {
    for (size_t i = 0; i < vars.size(); ++i) {
      w.WriteU16(static_cast<uint16_t>(i));
      WriteResolution(w, vars[i].type, vars[i].line);
    }
    w.WriteU16(0xFFFF);
  }

  void WriteInit(ResourceWriter& w, const Var& v) {
    const Init& in = v.init;
    switch (v.type.kind) {
      case 1: case 5: w.WriteU8(static_cast<uint8_t>(in.i)); break;
      case 2: case 13: w.WriteI32(static_cast<int32_t>(in.i)); break;
      case 3: w.WriteFloat(static_cast<float>(in.f)); break;
      case 4: w.WriteSymbolIndex(Local(in.s)); break;
      case 6: case 7: case 8: case 12: w.WriteU16(0); break;
      case 10: {
        if (in.kind == Init::kDefault || in.kind == Init::kNone) {
          w.WriteU16(0);
          break;
        }
        // The constant starts 4-aligned (after its size word), so its own
        // values align as they will in the stream.
        ResourceWriter constant;
        if (in.kind == Init::kBytes) {
          constant.WriteBytes(in.bytes.data(), in.bytes.size());
        } else if (in.kind == Init::kFloats) {
          for (float f : in.floats) constant.WriteFloat(f);
        } else if (in.kind == Init::kSymbol) {
          constant.WriteSymbolIndex(Local(in.s));
        } else if (in.kind == Init::kWaypoints) {
          WriteWaypoints(constant, in.waypoints);
        }
        w.WriteU16(1);
        w.WriteI32(static_cast<int32_t>(constant.Size()));
        w.WriteBytes(constant.Data().data(), constant.Size());
        break;
      }
      case 11: w.WriteU16(in.kind == Init::kNew ? Obj(in.s, v.line) : emptyIndex_); break;
      default: break;
    }
  }

  void WriteLink(ResourceWriter& w, const Class& c, const std::vector<Compiled>& code) {
    // 1. Parent and own tables.
    if (c.hasParent) {
      w.WriteU16(1);
      w.WriteU16(Obj(c.parent, c.line));
    } else {
      w.WriteU16(0);
    }
    const bool ownDispatch = c.dispatchSlots >= 0;
    w.WriteU8(c.ownEntries ? 1 : 0);
    w.WriteU8(ownDispatch ? 1 : 0);
    if (c.ownEntries) {
      std::vector<std::pair<uint16_t, std::pair<uint16_t, uint16_t>>> pairs;
      int64_t count = 0;
      for (const Entry& e : c.entries) {
        const uint16_t state = StateIndex(c, e.state);
        for (const auto& p : pairs) {
          if (p.first == state) Fail(e.state.line, "state " + std::to_string(state) + " has two entry functions");
        }
        pairs.push_back({state, LinkRef(c, e.fn)});
        count = std::max<int64_t>(count, state + 1);
      }
      if (c.entryCount >= 0) count = c.entryCount;
      w.WriteU16(static_cast<uint16_t>(count));
      for (const auto& p : pairs) {
        w.WriteU16(p.first);
        w.WriteU16(p.second.first);
        w.WriteU16(p.second.second);
      }
      w.WriteU16(0xFFFF);
    }
    // Dispatch slots: state -> function reference, per listed slot.
    std::map<int64_t, std::map<uint16_t, std::pair<uint16_t, uint16_t>>> slots;
    if (ownDispatch) {
      for (const Impl& i : c.impls) {
        const uint16_t state = StateIndex(c, i.state);
        if (!slots[i.slot].emplace(state, LinkRef(c, i.fn)).second) {
          Fail(i.state.line, "slot " + std::to_string(i.slot) + " state " + std::to_string(state) + " implemented twice");
        }
      }
      for (const auto& s : c.slotCounts) slots[s.first];
      uint64_t block = static_cast<uint64_t>(c.dispatchSlots);
      for (const auto& s : slots) block += static_cast<uint64_t>(SlotCount(c, s.first, s.second)) + 1;
      if (block > INT32_MAX) Fail(c.dispatchLine, "dispatch block too large");
      w.WriteU16(static_cast<uint16_t>(c.dispatchSlots));
      w.WriteI32(static_cast<int32_t>(block));
      // 2. Dispatch entries.
      for (const auto& s : slots) {
        w.WriteU16(static_cast<uint16_t>(s.first));
        w.WriteU16(static_cast<uint16_t>(SlotCount(c, s.first, s.second)));
        for (const auto& p : s.second) {
          w.WriteU16(p.first);
          w.WriteU16(p.second.first);
          w.WriteU16(p.second.second);
        }
        w.WriteU16(0xFFFF);
      }
      w.WriteU16(0xFFFF);
    }
    // 3. Type resolution.
    if (!c.vars.empty()) WriteIndexList(w, c.vars);
    for (size_t i = 0; i < c.decls.size(); ++i) {
      const Decl& d = c.decls[i];
      const Type& inner = Innermost(d.result);
      const bool resolve = inner.kind >= 9 && inner.kind <= 13;
      if (!resolve && d.params.empty()) continue;
      w.WriteU16(static_cast<uint16_t>(i));
      if (resolve) WriteResolution(w, d.result, d.line);
      if (!d.params.empty()) WriteIndexList(w, d.params);
    }
    w.WriteU16(0xFFFF);
    // 4. Code: locals to resolve and fix-ups.
    for (size_t i = 0; i < c.funcs.size(); ++i) {
      const Func& f = c.funcs[i];
      if (f.decl < 0 || f.native) continue;
      w.WriteU16(static_cast<uint16_t>(i));
      if (!f.locals.empty()) WriteIndexList(w, f.locals);
      for (const Fixup& x : code[i].fixups) {
        w.WriteU16(x.kind);
        w.WriteU16(x.word);
        for (const FixData& d : x.data) w.WriteU16(d.isName ? Local(d.name) : d.value);
      }
      w.WriteU16(0xFFFF);
    }
    w.WriteU16(0xFFFF);
    // 5. Initial values and the attach list.
    for (const Var& v : c.vars) WriteInit(w, v);
    for (const Func& f : c.funcs) {
      for (const Var& l : f.locals) WriteInit(w, l);
    }
    w.WriteU16(Count(c.attaches.size(), c.line, "attach entries"));
    for (const Attach& a : c.attaches) {
      w.WriteU16(Obj(a.cls, a.line));
      w.WriteU16(static_cast<uint16_t>(a.offset));
    }
  }

  static int64_t SlotCount(const Class& c, int64_t slot, const std::map<uint16_t, std::pair<uint16_t, uint16_t>>& pairs) {
    auto it = c.slotCounts.find(slot);
    if (it != c.slotCounts.end()) return it->second.first;
    return pairs.empty() ? 0 : static_cast<int64_t>(pairs.rbegin()->first) + 1;
  }

  const Source& src_;
  const Package& pkg_;
  ChunkFileResource res_;
  std::vector<std::string> objects_;
  uint16_t emptyIndex_ = 0;
  bool tableClosed_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------

bool AssembleScripts(const std::string& source, AssembledScripts* out, std::string* error) {
  if (out != nullptr) out->chunks.clear();
  int line = 0;
  try {
    Source src;
    Parser parser(src);
    std::istringstream in(source);
    std::string text;
    while (std::getline(in, text)) parser.Line(++line, text);
    parser.Finish(line);
    for (const auto& c : src.classes) LayoutClass(src, *c);
    AssembledScripts result;
    for (const auto& p : src.packages) {
      ScriptPackageDesc desc;
      desc.name = p->name;
      desc.stamp = p->stamp;
      desc.version = p->version;
      desc.imports = p->imports;
      for (const Class* c : p->classes) desc.classes.push_back(c->name);
      for (const std::string& name : p->listClasses) desc.classes.push_back(name);
      if (desc.imports.size() > 0xFFFF || desc.classes.size() > 0xFFFF) Fail(p->line, "too many imports or classes");
      result.chunks.push_back(WriteScriptPackage(desc));
      if (p->classes.empty()) {
        if (p->hasGroup) Fail(p->groupLine, "a group without classes");
        continue;
      }
      result.chunks.push_back(GroupEncoder(src, *p).Encode());
    }
    if (out != nullptr) *out = std::move(result);
    return true;
  } catch (const AsmError& e) {
    if (error != nullptr) *error = "line " + std::to_string(e.line) + ": " + e.message;
    return false;
  }
}

std::vector<uint8_t> AssembleScriptFile(const std::string& source, std::string* error) {
  AssembledScripts scripts;
  if (!AssembleScripts(source, &scripts, error)) return {};
  ChunkFileWriter writer;
  for (const ChunkFileResource& r : scripts.chunks) writer.AddResource(r);
  std::vector<uint8_t> file;
  std::string why;
  if (!writer.Write(file, &why)) {
    if (error != nullptr) *error = "chunk file: " + why;
    return {};
  }
  return file;
}

}  // namespace tools
