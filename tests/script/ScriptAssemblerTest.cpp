// The script assembler: the bytes of package and group bodies for small
// sources, computed by hand, and its errors.
#include "tools/ScriptAssembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/WaypointsWriter.h"

namespace {

// Expected bytes, written value by value; pad(n) adds zeros up to the next
// multiple of n from the start of the body.
struct Bytes {
  std::vector<uint8_t> v;
  Bytes& u8(uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    return *this;
  }
  Bytes& u16(uint32_t x) { return u8(x).u8(x >> 8); }
  Bytes& u32(uint32_t x) { return u16(x).u16(x >> 16); }
  Bytes& f32(float f) {
    uint32_t x = 0;
    std::memcpy(&x, &f, 4);
    return u32(x);
  }
  Bytes& pad(size_t n) {
    while (v.size() % n != 0) v.push_back(0);
    return *this;
  }
  Bytes& add(const Bytes& other) {
    v.insert(v.end(), other.v.begin(), other.v.end());
    return *this;
  }
};

std::string Hex(const std::vector<uint8_t>& v) {
  std::string out;
  char buf[8];
  for (size_t i = 0; i < v.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%s%02x", i % 16 == 0 ? (i ? "\n" : "") : " ", v[i]);
    out += buf;
  }
  return out;
}

#define EXPECT_BYTES(actual, expected) EXPECT_EQ(Hex(actual), Hex(expected))

tools::AssembledScripts Assemble(const std::string& source) {
  tools::AssembledScripts out;
  std::string error;
  EXPECT_TRUE(tools::AssembleScripts(source, &out, &error)) << error;
  return out;
}

std::string AssembleError(const std::string& source) {
  tools::AssembledScripts out;
  std::string error;
  EXPECT_FALSE(tools::AssembleScripts(source, &out, &error)) << source;
  return error;
}

uint32_t Word(const std::vector<uint8_t>& body, size_t at) {
  return body[at] | body[at + 1] << 8 | body[at + 2] << 16 | static_cast<uint32_t>(body[at + 3]) << 24;
}

// The group header of a package P with one class A and no other object-table
// entries: names "" (0), P (1), A (2). 20 bytes with the first size word.
Bytes OneClassHeader() {
  Bytes b;
  b.u16(4).u16(1).u16(2).u16(1).u16(2);  // version, package, key, class count, A
  b.u16(1).u16(2).pad(4);                // object table: A
  b.u16(0).pad(4);                       // no referenced classes
  return b;
}

TEST(ScriptAssembler, PackageBodyHoldsStampImportsAndClassList) {
  const auto out = Assemble(R"(
package Core stamp 0x12345678   # no classes: no group chunk
  import Base
  import Util
  listclass Extra
)");
  ASSERT_EQ(out.chunks.size(), 1u);
  const auto& pkg = out.chunks[0];
  EXPECT_EQ(pkg.tag, "bpackage");
  EXPECT_EQ(pkg.name, "Core");
  EXPECT_EQ(pkg.locals, (std::vector<std::string>{"Base", "Util", "Extra"}));
  Bytes b;
  b.u16(8).pad(4).u32(0x12345678).u16(2).u16(0).u16(1).u16(1).u16(2);
  EXPECT_BYTES(pkg.body, b.v);
}

TEST(ScriptAssembler, GroupHeaderObjectTablePaddingAndEmptyClass) {
  const auto out = Assemble(R"(
package P version 7
  ref Other
  class A extends Base
  end
  class B index 9
  end
)");
  ASSERT_EQ(out.chunks.size(), 2u);
  // The package lists the defined classes.
  Bytes p;
  p.u16(7).pad(4).u32(0).u16(0).u16(2).u16(0).u16(1);
  EXPECT_BYTES(out.chunks[0].body, p.v);
  const auto& group = out.chunks[1];
  EXPECT_EQ(group.tag, "bscripts");
  EXPECT_EQ(group.name, "P");
  EXPECT_EQ(group.version, 1u);
  EXPECT_EQ(group.locals, (std::vector<std::string>{"", "P", "A", "B", "Other", "Base"}));
  Bytes b;
  b.u16(4).u16(1).u16(2).u16(2).u16(2).u16(3);  // header: key A, classes A B
  b.u16(4).u16(2).u16(3).u16(4).u16(5);         // object table: own classes, then first uses
  b.pad(4);                                    // 18 bytes padded to 20
  b.u16(1).u16(2);                             // referenced: Other
  // Records: index, flags, size 4, reserved, five empty counts.
  b.u32(20).u16(0).u16(0).u16(4).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).pad(4);
  b.u32(20).u16(9).u16(0).u16(4).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).pad(4);
  // Link of A: parent Base (entry 3), no own tables, type and code lists
  // closed, no attach entries.
  b.u32(12).u16(1).u16(3).u8(0).u8(0).u16(0xFFFF).u16(0xFFFF).u16(0);
  b.u32(12).u16(0).u8(0).u8(0).u16(0xFFFF).u16(0xFFFF).u16(0).pad(4);
  b.u32(0);
  EXPECT_BYTES(group.body, b.v);
}

TEST(ScriptAssembler, ClassRecordWithVariableAndFunction) {
  const auto out = Assemble(R"(
package P
class A
  var int hp = 100
  func add(int x) -> int stack 8
    local float t
    ldl x
    imm 1
    add
    ret
  end
end
)");
  ASSERT_EQ(out.chunks.size(), 2u);
  const auto& group = out.chunks[1];
  EXPECT_EQ(group.locals, (std::vector<std::string>{"", "P", "A", "hp", "add"}));
  Bytes b = OneClassHeader();
  b.u32(84);
  b.u16(0).u16(0).u16(8).u16(0);                // index, flags, size (4 + int), reserved
  b.u16(0).u16(0).u16(1).u16(1).u16(1);         // states, enums, variables, declarations, functions
  b.u16(3).pad(4).u32(4).u16(2);                // hp @4 int
  b.u16(4).u8(0).u8(0).u16(0).u16(2).u16(1);    // add: flags, kind, slot, -> int, one parameter
  b.u16(2).pad(4).u32(4);                       // int x @4 (word 0 holds the result address)
  b.u16(0).u8(0).u8(0).u16(12).u16(0).u16(8);   // declaration 0, frame 12, stack 8
  b.u16(1).u16(3).pad(4).u32(8);                // local float t @8
  b.u32(4).u32(0x08000004).u32(0x03000001).u32(0x3E000000).u32(0x7B000000);
  b.u32(40);
  b.u16(0).u8(0).u8(0);                         // no parent, no own tables
  b.u16(0).u16(0xFFFF);                         // variable index list
  b.u16(0).u16(0).u16(0xFFFF).u16(0xFFFF);      // declaration 0: parameter list; end
  b.u16(0).u16(0).u16(0xFFFF).u16(0xFFFF);      // code of function 0: its locals, no fix-ups
  b.u16(0xFFFF);
  b.pad(4).u32(100).f32(0.0f);                  // initial values: hp, then t
  b.u16(0).pad(4);                              // attach count
  b.u32(0);
  EXPECT_BYTES(group.body, b.v);
}

TEST(ScriptAssembler, NativeClassRecordWithEnumsDeclarationsAndEmptyEntries) {
  const auto out = Assemble(R"(
package P
class N native 4 16 flags 0x100 size 20 reserved 7 index 3
  state idle
  enum E 5 -1
  decl get() -> enum<N.E> slot 4 kind 2 flags 1
  native poke(int v) -> int
  empty
end
)");
  ASSERT_EQ(out.chunks.size(), 2u);
  const auto& group = out.chunks[1];
  EXPECT_EQ(group.locals, (std::vector<std::string>{"", "P", "N", "idle", "get", "E", "poke"}));
  Bytes b = OneClassHeader();
  b.u32(80);
  b.u16(3).u16(0x104).u16(20).u16(7);           // index, flags with the native bit, size, reserved
  b.u16(1).u16(1).u16(0).u16(2).u16(2);         // states, enums, variables, declarations, functions
  b.u16(4).u16(16);                             // native layout: alignment, size
  b.u16(3);                                     // state idle
  b.u16(2).pad(4).u32(5).u32(0xFFFFFFFF);       // enum E
  b.u16(4).u8(1).u8(2).u16(4).u16(13).u16(5).u16(0);        // get -> enum E, no parameters
  b.u16(6).u8(0).u8(0).u16(0).u16(2).u16(1).u16(2).pad(4).u32(4);  // poke(int v @4) -> int
  b.u16(1).u8(1).u8(0).u16(8).u16(0).u16(16).u16(0);       // native function: no code
  b.u16(0xFFFF).pad(4);                                     // empty entry
  b.u32(24);
  b.u16(0).u8(0).u8(0);                         // no parent, no own tables
  b.u16(0).u16(0).u16(0);                       // get: the enum's class (entry 0) and enum 0
  b.u16(1).u16(0).u16(0xFFFF);                  // poke: its parameter list
  b.u16(0xFFFF);                                // end of declarations
  b.u16(0xFFFF);                                // no code entries
  b.u16(0).pad(4);                              // no initial values; attach count
  b.u32(0);
  EXPECT_BYTES(group.body, b.v);
}

// A walker over a group body, independent of the assembler: it checks every
// size word and the end of the body, and hands out what the tests look at.
class GroupWalker {
 public:
  struct Function {
    std::vector<uint32_t> words;
    std::vector<uint16_t> fixups;  // kind, word, data... of the code entry, in order
  };
  struct Class {
    std::vector<uint16_t> varKinds;               // outer kinds, for the initial values
    std::vector<uint16_t> varInner;               // innermost kinds
    std::vector<std::pair<uint16_t, int>> decls;  // result innermost kind, parameter count
    std::vector<std::vector<uint16_t>> locals;    // per function: outer kinds
    std::vector<std::vector<uint16_t>> localInner;
    std::vector<bool> coded;  // a code entry is expected
    std::vector<Function> functions;
    std::vector<uint16_t> stateEntries;  // count, then (state, depth, index)...
    std::vector<uint32_t> dispatch;      // slots, block size, then per slot: slot, count, (state, depth, index)...
    std::vector<uint16_t> attach;        // count, then (object, offset)...
    std::vector<uint32_t> inits;         // initial values as read; native bytes one by one
  };

  explicit GroupWalker(const std::vector<uint8_t>& body) : b_(body) {
    EXPECT_EQ(U16(), 4);
    U16();
    U16();
    const uint16_t n = U16();
    for (uint16_t i = 0; i < n; ++i) U16();
    objects = U16();
    for (uint16_t i = 0; i < objects; ++i) U16();
    Align(4);
    const uint16_t r = U16();
    for (uint16_t i = 0; i < r; ++i) U16();
    classes.resize(n);
    uint32_t size = U32();
    for (Class& c : classes) {
      const size_t start = p_;
      Record(c);
      Align(4);
      EXPECT_EQ(p_ - start, size) << "record size word";
      size = U32();
    }
    for (Class& c : classes) {
      const size_t start = p_;
      Link(c);
      Align(4);
      EXPECT_EQ(p_ - start, size) << "link size word";
      size = U32();
    }
    EXPECT_EQ(p_, b_.size());
  }

  uint16_t objects = 0;
  std::vector<Class> classes;

 private:
  uint8_t U8() {
    if (p_ >= b_.size()) return Past();
    return b_[p_++];
  }
  uint16_t U16() {
    Align(2);
    if (p_ + 2 > b_.size()) return Past();
    const uint16_t v = static_cast<uint16_t>(b_[p_] | b_[p_ + 1] << 8);
    p_ += 2;
    return v;
  }
  uint32_t U32() {
    Align(4);
    if (p_ + 4 > b_.size()) return Past();
    const uint32_t v = Word(b_, p_);
    p_ += 4;
    return v;
  }
  uint16_t Past() {
    ADD_FAILURE() << "read past the body";
    p_ = b_.size();
    return 0xFFFF;
  }
  void Align(size_t n) { p_ = (p_ + n - 1) / n * n; }

  // A type descriptor: its outer kind; the innermost kind goes to *inner.
  uint16_t Type(uint16_t* inner) {
    const uint16_t kind = U16();
    *inner = kind;
    if (kind == 6) {
      uint16_t dummy = 0;
      *inner = Type(&dummy);
      *inner = dummy;
      U32();
    } else if (kind == 10 || kind == 11 || kind == 13) {
      U16();
    }
    return kind;
  }

  void Record(Class& c) {
    U16();
    const uint16_t flags = U16();
    U16();
    U16();
    const uint16_t s = U16(), e = U16(), v = U16(), d = U16(), f = U16();
    if (flags & 4) {
      U16();
      U16();
    }
    for (uint16_t i = 0; i < s; ++i) U16();
    for (uint16_t i = 0; i < e; ++i) {
      const uint16_t count = U16();
      for (uint16_t j = 0; j < count; ++j) U32();
    }
    for (uint16_t i = 0; i < v; ++i) {
      U16();
      U32();
      uint16_t inner = 0;
      c.varKinds.push_back(Type(&inner));
      c.varInner.push_back(inner);
    }
    for (uint16_t i = 0; i < d; ++i) {
      U16();
      U8();
      U8();
      U16();
      uint16_t inner = 0;
      Type(&inner);
      const uint16_t params = U16();
      for (uint16_t j = 0; j < params; ++j) {
        uint16_t unused = 0;
        Type(&unused);
        U32();
      }
      c.decls.push_back({inner, params});
    }
    for (uint16_t i = 0; i < f; ++i) {
      Function fn;
      std::vector<uint16_t> kinds, inners;
      bool coded = false;
      if (U16() != 0xFFFF) {
        const bool native = (U8() & 1) != 0;
        U8();
        U16();
        U16();
        U16();
        const uint16_t locals = U16();
        for (uint16_t j = 0; j < locals; ++j) {
          uint16_t inner = 0;
          kinds.push_back(Type(&inner));
          inners.push_back(inner);
          U32();
        }
        if (!native) {
          coded = true;
          const uint32_t count = U32();
          for (uint32_t j = 0; j < count && p_ < b_.size(); ++j) fn.words.push_back(U32());
        }
      }
      c.functions.push_back(fn);
      c.locals.push_back(kinds);
      c.localInner.push_back(inners);
      c.coded.push_back(coded);
    }
  }

  void Resolution(uint16_t inner) {
    if (inner == 13) {
      U16();
      U16();
    }
  }
  void IndexList(const std::vector<uint16_t>& inner) {
    size_t expected = 0;
    for (uint16_t i = U16(); i != 0xFFFF; i = U16()) {
      EXPECT_EQ(i, expected++) << "index list in order";
      if (i >= inner.size()) {
        ADD_FAILURE() << "index list entry";
        return;
      }
      Resolution(inner[i]);
    }
    EXPECT_EQ(expected, inner.size()) << "index list lists every entry";
  }
  void Pairs(std::vector<uint16_t>& out) {
    for (uint16_t state = U16(); state != 0xFFFF; state = U16()) {
      out.push_back(state);
      out.push_back(U16());
      out.push_back(U16());
    }
  }
  void Init(uint16_t kind, std::vector<uint32_t>& out) {
    switch (kind) {
      case 1: case 5: out.push_back(U8()); break;
      case 2: case 3: case 13: out.push_back(U32()); break;
      case 4: case 11: out.push_back(U16()); break;
      case 6: case 7: case 8: case 12:
        out.push_back(U16());
        if (out.back() != 0) out.push_back(U16());
        break;
      case 10:
        out.push_back(U16());
        if (out.back() != 0) {
          const uint32_t size = U32();
          out.push_back(size);
          for (uint32_t i = 0; i < size; ++i) out.push_back(U8());
        }
        break;
      default: break;
    }
  }

  void Link(Class& c) {
    if (U16() != 0) U16();
    const bool ownStates = U8() != 0;
    const bool ownDispatch = U8() != 0;
    if (ownStates) {
      c.stateEntries.push_back(U16());
      Pairs(c.stateEntries);
    }
    if (ownDispatch) {
      c.dispatch.push_back(U16());
      c.dispatch.push_back(U32());
      for (uint16_t slot = U16(); slot != 0xFFFF; slot = U16()) {
        c.dispatch.push_back(slot);
        c.dispatch.push_back(U16());
        std::vector<uint16_t> pairs;
        Pairs(pairs);
        c.dispatch.insert(c.dispatch.end(), pairs.begin(), pairs.end());
      }
    }
    if (!c.varKinds.empty()) IndexList(c.varInner);
    for (uint16_t d = U16(); d != 0xFFFF; d = U16()) {
      if (d >= c.decls.size()) {
        ADD_FAILURE() << "declaration index";
        return;
      }
      if (c.decls[d].first >= 9 && c.decls[d].first <= 13) Resolution(c.decls[d].first);
      if (c.decls[d].second > 0) {
        for (uint16_t i = U16(); i != 0xFFFF; i = U16()) {
          // Parameter kinds are not kept; the tests use no enum parameters.
        }
      }
    }
    std::vector<bool> seen(c.functions.size());
    for (uint16_t f = U16(); f != 0xFFFF; f = U16()) {
      if (f >= c.functions.size() || !c.coded[f] || seen[f]) {
        ADD_FAILURE() << "code entry " << f;
        return;
      }
      seen[f] = true;
      if (!c.locals[f].empty()) IndexList(c.localInner[f]);
      std::vector<uint16_t>& out = c.functions[f].fixups;
      for (uint16_t kind = U16(); kind != 0xFFFF; kind = U16()) {
        out.push_back(kind);
        out.push_back(U16());
        const int data = kind <= 1 || kind == 3 ? 1 : kind == 4 || kind == 5 || kind == 6 ? 2 : kind == 7 ? 3 : 0;
        for (int i = 0; i < data; ++i) out.push_back(U16());
      }
    }
    EXPECT_EQ(seen, c.coded) << "every function with code has a code entry";
    for (uint16_t k : c.varKinds) Init(k, c.inits);
    for (const auto& kinds : c.locals) {
      for (uint16_t k : kinds) Init(k, c.inits);
    }
    const uint16_t attach = U16();
    c.attach.push_back(attach);
    for (uint16_t i = 0; i < attach; ++i) {
      c.attach.push_back(U16());
      c.attach.push_back(U16());
    }
  }

  const std::vector<uint8_t>& b_;
  size_t p_ = 0;
};

// The group resource of package name.
const tools::ChunkFileResource* Group(const tools::AssembledScripts& out, const std::string& name) {
  for (const auto& c : out.chunks) {
    if (c.tag == "bscripts" && c.name == name) return &c;
  }
  ADD_FAILURE() << "no group " << name;
  return nullptr;
}

// Class A of package P with the given body, followed by other text; the
// first function of A as the walker sees it.
GroupWalker::Function FirstFunction(const std::string& classBody, const std::string& after = "") {
  const auto out = Assemble("package P\nclass A\n" + classBody + "end\n" + after);
  const tools::ChunkFileResource* group = Group(out, "P");
  if (group == nullptr) return {};
  GroupWalker walker(group->body);
  if (walker.classes.empty() || walker.classes[0].functions.empty()) return {};
  for (const auto& f : walker.classes[0].functions) {
    if (!f.words.empty()) return f;
  }
  return {};
}

TEST(ScriptAssembler, MnemonicTable) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"nop", 0},      {"pop", 1},      {"self", 11},    {"ldx.b", 27},   {"ldx.h", 28},  {"ldx", 29},
      {"ldx.w", 31},   {"st.b", 46},    {"st", 47},      {"st.o", 48},    {"st.s", 49},   {"neg", 61},
      {"add", 62},     {"sub", 63},     {"mul", 64},     {"div", 65},     {"mod", 66},    {"lt", 67},
      {"le", 68},      {"eq", 69},      {"eq.b", 70},    {"fneg", 71},    {"fadd", 72},   {"fsub", 73},
      {"fmul", 74},    {"fdiv", 75},    {"flt", 76},     {"fle", 77},     {"feq", 78},    {"seq", 79},
      {"not", 80},     {"and.b", 81},   {"or.b", 82},    {"xor.b", 83},   {"and", 84},    {"or", 85},
      {"xor", 86},     {"shl", 87},     {"sar", 88},     {"com", 89},     {"f2i", 90},    {"f2b", 91},
      {"i2f", 92},     {"i2b", 93},     {"c2i", 94},     {"c2f", 95},     {"s2i", 96},    {"s2f", 97},
      {"s2b", 98},     {"join", 122},   {"ret", 123},    {"yield", 124},  {"goto", 125},  {"sleep", 128},
      {"imm -1", 0x03FFFFFF}, {"byte 255", 0x040000FF}, {"byte 'A'", 0x04000041}, {"short 65535", 0x0500FFFF},
      {"ldl.b 1", 0x06000001}, {"ldl.h 2", 0x07000002}, {"ldl 3", 0x08000003}, {"lea.l 4", 0x09000004},
      {"ldl.w 5", 0x0A000005}, {"ldi.b 1", 0x0C000001}, {"ldi.h 2", 0x0D000002}, {"ldi 3", 0x0E000003},
      {"lea.i 4", 0x0F000004}, {"ldi.w 5", 0x10000005}, {"ldm.b 1", 0x11000001}, {"ldm.h 2", 0x12000002},
      {"ldm 3", 0x13000003}, {"lea.m 4", 0x14000004}, {"ldm.w 5", 0x15000005}, {"leax 12", 0x1E00000C},
      {"bound 5", 0x21000005}, {"copy 8", 0x36000008}, {"copy.o 2", 0x37000002}, {"copy.s 3", 0x38000003},
      {"branch 2", 0x78000002}, {"branchgo 1", 0x79000001}, {"jmp -2", 0x63FFFFFE}, {"jz 3", 0x64000003},
      {"op 200 -1", 0xC8FFFFFF}, {"op 27", 0x1B000000}, {"word 0x81000000", 0x81000000},
  };
  for (auto c : cases) {
    if (c.second < 256) c.second <<= 24;  // plain opcodes
    const GroupWalker::Function f = FirstFunction(std::string("func f()\n") + c.first + "\nret\nend\n");
    ASSERT_EQ(f.words.size(), 2u) << c.first;
    EXPECT_EQ(f.words[0], c.second) << c.first;
    EXPECT_EQ(f.words[1], 0x7B000000u) << c.first;
  }
}

TEST(ScriptAssembler, FixupsOfStringsCallsCastsAndNativeTypes) {
  const GroupWalker::Function f = FirstFunction(R"(
  func f()
    str "hi"       # 0
    call f         # 1, 2
    ocall B.#3     # 3, 4
    vcall B.#1     # 5, 6
    cast B         # 7
    st.n N         # 8, 9
    copy.n 2 N     # 10, 11
    start null 1   # 12, 13
    lit 1.5        # 14, 15
    lit -1         # 16, 17
    ret
  end
)");
  const std::vector<uint32_t> words = {0x05000000, 0x66000000, 0, 0x69000000, 0, 0x68000000, 0, 0x7E000000,
                                       0x34000000, 0, 0x3B000002, 0, 0x77000001, 0, 0x02000000, 0x3FC00000,
                                       0x02000000, 0xFFFFFFFF, 0x7B000000};
  EXPECT_EQ(f.words, words);
  // Object table A, B, N; locals "" P A B N f hi.
  const std::vector<uint16_t> fixups = {
      0, 0, 6,     // push string "hi": the instruction word itself
      5, 2, 0, 0,  // call: A's function 0
      5, 4, 1, 3,  // ocall: B's function 3
      4, 6, 1, 1,  // vcall: B's declaration 1
      1, 7, 3,     // cast to "B": the instruction word itself
      3, 9, 2,     // st.n: N's native type
      3, 11, 2};   // copy.n
  EXPECT_EQ(f.fixups, fixups);
}

TEST(ScriptAssembler, DispatchCallsWriteTwoInlineWordsWithOneKindSevenFixup) {
  const GroupWalker::Function f = FirstFunction(R"(
  decl hit(int n) slot 2
  func f()
    imm 5
    scall Base A.hit
    pscall Base Other.#4
    cscall A Base.strike
    ret
  end
)", R"(
package Q
class Base
  decl strike()
end
)");
  EXPECT_EQ(f.words, (std::vector<uint32_t>{0x03000005, 0x67000000, 0, 0, 0x73000000, 0, 0, 0x6D000000, 0, 0,
                                            0x7B000000}));
  // Object table A (0), Base (1), Other (2): dispatch header class, then the
  // declaration's class and index.
  EXPECT_EQ(f.fixups, (std::vector<uint16_t>{7, 2, 1, 0, 0, 7, 5, 1, 2, 4, 7, 8, 0, 1, 0}));
}

TEST(ScriptAssembler, BareNamesInCodeFindInheritedFunctions) {
  const auto out = Assemble(R"(
package P
class A extends M
  func f()
    call g
    vcall h
    ret
  end
end
package Q
class G
  func g()
    ret
  end
  decl h()
end
class M extends G
end
)");
  const tools::ChunkFileResource* group = Group(out, "P");
  ASSERT_NE(group, nullptr);
  GroupWalker walker(group->body);
  ASSERT_EQ(walker.classes.size(), 1u);
  // The grandparent G joins the object table (A, M, G) for the calls.
  EXPECT_EQ(walker.objects, 3);
  const auto& f = walker.classes[0].functions[0];
  EXPECT_EQ(f.words, (std::vector<uint32_t>{0x66000000, 0, 0x68000000, 0, 0x7B000000}));
  EXPECT_EQ(f.fixups, (std::vector<uint16_t>{5, 1, 2, 0, 4, 3, 2, 1}));  // h: declaration 1 of G
}

TEST(ScriptAssembler, JumpsAndLiteralsTakeLabelPositions) {
  const GroupWalker::Function f = FirstFunction(R"(
  func f()
  top:
    imm 1        # 0
    jz out       # 1: to 6, from 2
    lit top      # 2, 3: word index 0
    branch out   # 4: skips 1 word
    jmp top      # 5: to 0, from 6
  out: ret       # 6
  end
)");
  EXPECT_EQ(f.words,
            (std::vector<uint32_t>{0x03000001, 0x64000004, 0x02000000, 0, 0x78000001, 0x63FFFFFA, 0x7B000000}));
  EXPECT_TRUE(f.fixups.empty());
}

TEST(ScriptAssembler, StateEntriesAndDispatchBlocks) {
  const auto out = Assemble(R"(
package P
class Base
  state idle
  state run
  func a()
    ret
  end
  func b()
    ret
  end
  dispatch 2
  impl 0 0 a
  impl 0 run b
end
class A extends Base
  state idle
  state run
  state hurt
  func c()
    ret
  end
  entry run c
  entry 0 Base.a
  dispatch 3
  impl 0 hurt c
  impl 0 0 a
  impl 2 3 Base.#1
  states 1 2
end
)");
  const tools::ChunkFileResource* group = Group(out, "P");
  ASSERT_NE(group, nullptr);
  GroupWalker walker(group->body);
  ASSERT_EQ(walker.classes.size(), 2u);
  // Base: 2 slots, block 2 + (2 + 1); slot 0 with states 0 and 1.
  EXPECT_EQ(walker.classes[0].dispatch, (std::vector<uint32_t>{2, 5, 0, 2, 0, 0, 0, 1, 0, 1}));
  EXPECT_TRUE(walker.classes[0].stateEntries.empty());
  // A: entry table of 2 states in source order; (state, depth, index).
  EXPECT_EQ(walker.classes[1].stateEntries, (std::vector<uint16_t>{2, 1, 0, 0, 0, 1, 0}));
  // 3 slots, block 3 + (3 + 1) + (2 + 1) + (4 + 1); pairs sorted by state.
  EXPECT_EQ(walker.classes[1].dispatch,
            (std::vector<uint32_t>{3, 15, 0, 3, 0, 1, 0, 2, 0, 0, 1, 2, 2, 4, 3, 1, 1}));
}

TEST(ScriptAssembler, InitialValuesLayoutAndAttachList) {
  const auto out = Assemble(R"(
package P
class A
  enum Mode 0 1 2
  var bool on = true                     # @4
  var char c = 'x'                       # @5
  var int n = -2                         # @8
  var float f = 1.5                      # @12
  var string s = "text"                  # @16
  var object<A> o = new B                # @20
  var object<B> nothing                  # @24
  var native<Vec, 12, 4> v = bytes 01 02 0xff   # @28
  var native<Vec> w = none               # @40
  var int[3] arr                         # @44
  var enum<A.Mode> m = 1                 # @56
  attach Vec @28
  func f()
    local string t = "x"
    local object<A> p
    ldi.b c
    ldi w
    ldi m
    ret
  end
end
class B
end
)");
  const tools::ChunkFileResource* group = Group(out, "P");
  ASSERT_NE(group, nullptr);
  GroupWalker walker(group->body);
  ASSERT_EQ(walker.classes.size(), 2u);
  // Object table A, B, Vec, then the empty entry (3) for null references.
  EXPECT_EQ(walker.objects, 4);
  const auto& a = walker.classes[0];
  EXPECT_EQ(a.functions[0].words, (std::vector<uint32_t>{0x0C000005, 0x0E000028, 0x0E000038, 0x7B000000}));
  const uint32_t text = 17, x = 18;  // locals after the record's names
  EXPECT_EQ(group->locals[text], "text");
  EXPECT_EQ(group->locals[x], "x");
  EXPECT_EQ(group->locals[0], "");
  EXPECT_EQ(a.inits, (std::vector<uint32_t>{1, 'x', 0xFFFFFFFE, 0x3FC00000, text, 1, 3, 1, 3, 1, 2, 0xFF, 0, 0, 1,
                                            x, 3}));
  EXPECT_EQ(a.attach, (std::vector<uint16_t>{1, 2, 28}));
  // The instance size: the end of m (60), in the record after a 28-byte
  // header (two classes, four object-table entries) and its size word.
  EXPECT_EQ(group->body[32 + 4] | group->body[32 + 5] << 8, 60);
}

TEST(ScriptAssembler, NativeConstantsOfFloatsSymbolsAndWaypoints) {
  const auto out = Assemble(R"(
package P
class A
  var native<Vec, 16, 16> p = floats 1 -2.5
  var native<Grp> g = symbol door_set
  var native<Way, 16, 4> w = waypoints (1, 2, 3, "a", "", 4, 0.5, 0, "", "c", -1, "snd", 100, true) (0, 0, 0, "", "", 0, 0, 0, "", "", 0, "", 1, 0)
  var native<Way, 16, 4> none = waypoints
end
)");
  const tools::ChunkFileResource* group = Group(out, "P");
  ASSERT_NE(group, nullptr);
  GroupWalker walker(group->body);
  ASSERT_EQ(walker.classes.size(), 1u);
  std::vector<uint32_t> expected = {1, 8, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xC0};
  const auto door = static_cast<uint32_t>(
      std::find(group->locals.begin(), group->locals.end(), "door_set") - group->locals.begin());
  ASSERT_LT(door, group->locals.size());
  for (uint32_t v : {1u, 2u, door & 0xFF, door >> 8}) expected.push_back(v);
  // Waypoint streams are the waypoint writer's bytes.
  tools::WaypointRecord a;
  a.x = 1;
  a.y = 2;
  a.z = 3;
  a.nameA = "a";
  a.valueA = 4;
  a.valueB = 0.5f;
  a.nameD = "c";
  a.valueD = -1;
  a.sound = "snd";
  a.valueE = 100;
  a.flag = true;
  tools::WaypointRecord b;
  b.valueE = 1;
  for (const std::vector<tools::WaypointRecord>& points : {std::vector<tools::WaypointRecord>{a, b},
                                                         std::vector<tools::WaypointRecord>{}}) {
    const std::vector<uint8_t> bytes = tools::WaypointsConstant(points);
    expected.push_back(1);
    expected.push_back(static_cast<uint32_t>(bytes.size()));
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  EXPECT_EQ(walker.classes[0].inits, expected);

  const std::pair<const char*, const char*> errors[] = {
      {"var native<Vec> v = floats", "line 3: floats needs at least one value"},
      {"var native<Vec> v = floats 1 x", "line 3: expected a float, found 'x'"},
      {"var native<Vec> v = symbol 3", "line 3: symbol needs a name, found number 3"},
      {"var native<Way> w = waypoints (1, 2)", "line 3: expected ',', found ')'"},
      {"var native<Way> w = waypoints (1, 2, 3, a", "line 3: expected name A (a quoted text), found 'a'"},
      {"var native<Way> w = waypoints (1, 2, 3, \"\", \"\", 0, 0, 0, \"\", \"\", 0, \"\", 0, 2)",
       "line 3: flag 2 is out of range 0..1"},
  };
  for (const auto& c : errors) {
    EXPECT_EQ(AssembleError(std::string("package P\nclass A\n  ") + c.first + "\nend"), c.second) << c.first;
  }
}

TEST(ScriptAssembler, ChunkFileHoldsAllResources) {
  std::string error;
  const std::vector<uint8_t> file = tools::AssembleScriptFile("package P\nclass A\nend\npackage Q\n", &error);
  ASSERT_FALSE(file.empty()) << error;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()), 7), "vrkfile");
  EXPECT_TRUE(tools::AssembleScriptFile("package P\nclass A\n", &error).empty());
  EXPECT_EQ(error, "line 2: class 'A' without 'end'");
}

TEST(ScriptAssembler, ErrorsNameTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"class A\nend", "line 1: expected 'package' before 'class'"},
      {"package P\nclass A\n  func f()\n    bogus 1\n  end\nend", "line 4: unknown instruction 'bogus'"},
      {"package P\nclass A\n  func f()\n    byte 256\n  end\nend", "line 4: byte 256 is out of range 0..255"},
      {"package P\nclass A\n  func f()\n    imm 0x800000\n  end\nend",
       "line 4: immediate 8388608 is out of range -8388608..8388607"},
      {"package P\nclass A\n  func f()\n    jmp nowhere\n    ret\n  end\nend",
       "line 4: no label 'nowhere' in this function"},
      {"package P\nclass A\n  func f()\n  x:\n  x: ret\n  end\nend", "line 5: label 'x' defined twice"},
      {"package P\nclass A\n  func f()\n  x: ret\n    branch x\n  end\nend", "line 5: branch to a label before it"},
      {"package P\nclass A\n  func f()\n    str \"abc\n  end\nend", "line 4: unterminated quotes"},
      {"package P\nclass A\n  func f()\n    ldi nope\n  end\nend",
       "line 4: no variable 'nope' in class 'A' or its parents"},
      {"package P\nclass A\n  func f(int a)\n    ldl b\n  end\nend",
       "line 4: no parameter or local 'b' in this function"},
      {"package P\nclass A\n  func f()\n    call Far.run\n  end\nend",
       "line 4: class 'Far' is not defined in this source (refer to its members by index: CLASS.#N)"},
      {"package P\nclass A\n  func f()\n    call g\n  end\nend", "line 4: no function 'g' in class 'A' or its parents"},
      {"package P\nclass A\n  var intx a\nend", "line 3: unknown type 'intx'"},
      {"package P\nclass A\n  var int a = \"s\"\nend",
       "line 3: initial value a string does not suit the variable's type"},
      {"package P\nclass A\n  var int[2] a = 1\nend", "line 3: variables of kind 6 take no initial value"},
      {"package P\nclass A\n  var int a\n  var float a\nend", "line 4: variable 'a' defined twice"},
      {"package P\nclass A extends B\nend\nclass B extends A\nend",
       "line 2: class 'A' inherits from itself"},
      {"package P\nclass A\n  func f()\n    ret\n  end\n  impl 0 0 f\nend",
       "line 6: 'impl' or 'states' without 'dispatch' in class 'A'"},
      {"package P\nclass A\n  entry 1 g\nend", "line 3: no function 'g' in class 'A' or its parents"},
      {"package P\nclass A\n  entry walk f\n  func f()\n    ret\n  end\nend",
       "line 3: no state 'walk' in class 'A' or its parents"},
      {"package P\nclass A\n  func f()\n    ret\n  end\n  entry 0 B.f\nend",
       "line 6: class 'B' is not 'A' or one of its parents"},
      {"package P\nclass A\n  func f()\n    ret\nend", "line 5: class 'A' without 'end'"},
      {"package P\nclass A\n  func f()\n    ret\n", "line 4: function without 'end'"},
      {"package P\nclass A\n  wibble\nend", "line 3: unknown statement 'wibble' in class 'A'"},
      {"package P\n  group key A\n", "line 2: a group without classes"},
      {"package P\nclass A\n  func f()\n    ret 1\n  end\nend", "line 4: unexpected number 1 at the end of the statement"},
      {"package P\nclass A\n  func f()\n    lit 1.5x\n  end\nend", "line 4: bad float"},
      {"package P\nclass A\n  var char c = 'ab'\nend", "line 3: a character constant holds exactly one character"},
  };
  for (const auto& c : cases) EXPECT_EQ(AssembleError(c.first), c.second) << c.first;

  // Limits that keep the names readable and the type walks shallow.
  EXPECT_EQ(AssembleError("package P\nclass A\n  var string s = \"" + std::string(1024, 'a') + "\"\nend"),
            "line 3: a string longer than 1023 characters");
  std::string deep = "int";
  for (int i = 0; i < 70; ++i) deep = "kind7<" + deep + ">";
  EXPECT_EQ(AssembleError("package P\nclass A\n  var " + deep + " x\nend"), "line 3: a type nested too deeply");
  EXPECT_EQ(AssembleError("package P\nclass A\n  var int" + std::string(3, '\x01') + " x\nend"),
            "line 3: unexpected character 0x01");
}

}  // namespace
