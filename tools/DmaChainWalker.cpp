#include "tools/DmaChainWalker.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "console/core/Address.h"

namespace tools {
namespace {

constexpr uint32_t kTagRefe = 0, kTagCnt = 1, kTagNext = 2, kTagRef = 3, kTagRefs = 4, kTagCall = 5, kTagRet = 6,
                   kTagEnd = 7;

// The host pointer of n bytes at a tag address (SPR bit: the scratchpad).
const uint32_t* Words(uint32_t addr, uint32_t bytes) {
  uint32_t a = addr & 0x0FFFFFFFu;
  if (addr & 0x80000000u) a = console::kScratchpad | (addr & 0x3FF0u);
  else if ((addr >> 28) == 7) a = addr;
  if ((a & 15) != 0) return nullptr;
  return console::CheckedAddr<const uint32_t>(a, bytes);
}

struct StreamWord {
  uint32_t word;
  size_t tag;
  uint32_t phase;  // position in its quadword
  uint32_t addr;   // where the word lies
};

// Decodes GIF packets from words [at, end); returns where decoding stopped.
size_t DecodeGif(const std::vector<StreamWord>& s, size_t at, size_t end, std::vector<GifPacket>& out) {
  while (at + 4 <= end) {
    GifPacket p;
    const uint64_t lo = s[at].word | uint64_t{s[at + 1].word} << 32;
    p.nloop = lo & 0x7FFF;
    p.eop = (lo >> 15) & 1;
    p.pre = (lo >> 46) & 1;
    p.prim = (lo >> 47) & 0x7FF;
    p.flg = (lo >> 58) & 3;
    p.nreg = (lo >> 60) & 0xF;
    if (p.nreg == 0) p.nreg = 16;
    p.regs = s[at + 2].word | uint64_t{s[at + 3].word} << 32;
    at += 4;
    uint64_t qwords = 0;
    if (p.flg == 0) qwords = uint64_t{p.nloop} * p.nreg;
    else if (p.flg == 1) qwords = (uint64_t{p.nloop} * p.nreg + 1) / 2;
    else qwords = p.nloop;
    if (p.flg == 0) {
      for (uint64_t k = 0; k < qwords && at + 4 <= end; ++k, at += 4) {
        const uint32_t desc = (p.regs >> (4 * (k % p.nreg))) & 0xF;
        if (desc == 0xE) p.writes.emplace_back(static_cast<uint8_t>(s[at + 2].word), s[at].word | uint64_t{s[at + 1].word} << 32);
      }
    } else {
      at = qwords * 4 > end - at ? end : at + qwords * 4;
    }
    out.push_back(std::move(p));
  }
  return at;
}

size_t UnpackWords(uint32_t code) {
  const uint32_t cmd = (code >> 24) & 0x7F;
  const uint32_t vn = (cmd >> 2) & 3, vl = cmd & 3;
  uint32_t num = (code >> 16) & 0xFF;
  if (num == 0) num = 256;
  const uint32_t bits = (vn == 3 && vl == 3) ? 16 : (vn + 1) * (32u >> vl);
  return (size_t{num} * bits + 31) / 32;
}

void DecodeVif(const std::vector<StreamWord>& s, std::vector<VifCommand>& out) {
  size_t i = 0;
  while (i < s.size()) {
    VifCommand c;
    c.code = s[i].word;
    c.tag = s[i].tag;
    c.at = s[i].addr;
    ++i;
    const uint32_t cmd = c.Cmd();
    size_t skip = 0;
    if (cmd == 0x20) skip = 1;
    else if (cmd == 0x30 || cmd == 0x31) skip = 4;
    else if (cmd == 0x4A) skip = size_t{((c.code >> 16) & 0xFF) ? ((c.code >> 16) & 0xFF) : 256} * 2;
    else if (cmd >= 0x60) skip = UnpackWords(c.code);
    if (cmd == 0x50 || cmd == 0x51) {
      while (i < s.size() && s[i].phase != 0) ++i;
      const size_t qwords = c.Imm() ? c.Imm() : 65536;
      const size_t end = qwords * 4 > s.size() - i ? s.size() : i + qwords * 4;
      DecodeGif(s, i, end, c.gif);
      i = end;
    } else {
      const size_t end = skip > s.size() - i ? s.size() : i + skip;
      for (; i < end; ++i) c.data.push_back(s[i].word);
    }
    out.push_back(std::move(c));
  }
}

}  // namespace

const char* TagName(uint32_t id) {
  static const char* const kNames[8] = {"REFE", "CNT", "NEXT", "REF", "REFS", "CALL", "RET", "END"};
  return kNames[id & 7];
}

const char* VifCommandName(uint32_t cmd) {
  switch (cmd) {
    case 0x00: return "NOP";
    case 0x01: return "STCYCL";
    case 0x02: return "OFFSET";
    case 0x03: return "BASE";
    case 0x04: return "ITOP";
    case 0x05: return "STMOD";
    case 0x06: return "MSKPATH3";
    case 0x07: return "MARK";
    case 0x10: return "FLUSHE";
    case 0x11: return "FLUSH";
    case 0x13: return "FLUSHA";
    case 0x14: return "MSCAL";
    case 0x15: return "MSCALF";
    case 0x17: return "MSCNT";
    case 0x20: return "STMASK";
    case 0x30: return "STROW";
    case 0x31: return "STCOL";
    case 0x4A: return "MPG";
    case 0x50: return "DIRECT";
    case 0x51: return "DIRECTHL";
    default: return cmd >= 0x60 ? "UNPACK" : "?";
  }
}

std::vector<std::array<uint32_t, 4>> UnpackedVectors(const VifCommand& unpack) {
  std::vector<std::array<uint32_t, 4>> out;
  const uint32_t cmd = unpack.Cmd();
  const uint32_t vn = (cmd >> 2) & 3, vl = cmd & 3;
  if (cmd < 0x60 || (vl == 3 && vn != 3)) return out;
  const uint32_t n = ((unpack.code >> 16) & 0xFF) ? (unpack.code >> 16) & 0xFF : 256;
  if (unpack.data.size() < UnpackWords(unpack.code)) return out;
  const bool usn = (unpack.code & 0x4000) != 0;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(unpack.data.data());
  const uint32_t size = vl == 3 ? 2 : (vn + 1) * (4u >> vl);
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t* p = bytes + size_t{k} * size;
    std::array<uint32_t, 4> e{};
    if (vl == 3) {  // V4-5: 5-5-5-1
      const uint32_t c = p[0] | p[1] << 8;
      e = {(c & 0x1F) << 3, ((c >> 5) & 0x1F) << 3, ((c >> 10) & 0x1F) << 3, ((c >> 15) & 1) << 7};
      out.push_back(e);
      continue;
    }
    const uint32_t width = 4u >> vl;
    for (uint32_t i = 0; i <= vn; ++i) {
      uint32_t v = 0;
      std::memcpy(&v, p + i * width, width);
      if (!usn && width < 4 && ((v >> (8 * width - 1)) & 1)) v |= ~0u << (8 * width);
      e[i] = v;
    }
    if (vn == 0) e = {e[0], e[0], e[0], e[0]};
    if (vn == 1) e = {e[0], e[1], e[0], e[1]};
    out.push_back(e);
  }
  return out;
}

ChainWalk WalkDmaChain(uint32_t start, bool vifChain, uint32_t maxTags) {
  ChainWalk walk;
  std::vector<StreamWord> stream;
  uint32_t stack[2] = {};
  int depth = 0;
  uint32_t next = start;
  for (uint32_t n = 0;; ++n) {
    if (n >= maxTags) {
      walk.error = "more than the tag limit: the chain does not end";
      break;
    }
    const uint32_t* t = Words(next, 16);
    if (!t) {
      char text[64];
      std::snprintf(text, sizeof(text), "tag address 0x%08x is not readable", next);
      walk.error = text;
      break;
    }
    ChainTag tag;
    tag.at = next;
    tag.qwc = t[0] & 0xFFFF;
    tag.id = (t[0] >> 28) & 7;
    tag.irq = (t[0] >> 31) != 0;
    tag.addr = t[1];
    tag.vif[0] = t[2];
    tag.vif[1] = t[3];
    tag.depth = depth;
    const bool dataAtAddr = tag.id == kTagRefe || tag.id == kTagRef || tag.id == kTagRefs;
    tag.data = dataAtAddr ? tag.addr : next + 16;
    const size_t index = walk.tags.size();
    walk.tags.push_back(tag);
    if (vifChain) {
      stream.push_back({tag.vif[0], index, 2, next + 8});
      stream.push_back({tag.vif[1], index, 3, next + 12});
    }
    const uint32_t* d = tag.qwc ? Words(tag.data, tag.qwc * 16) : nullptr;
    if (tag.qwc && !d) {
      char text[64];
      std::snprintf(text, sizeof(text), "data address 0x%08x is not readable", tag.data);
      walk.error = text;
      break;
    }
    for (uint32_t k = 0; k < tag.qwc * 4; ++k) stream.push_back({d[k], index, k & 3, tag.data + 4 * k});
    const uint32_t after = dataAtAddr ? next + 16 : next + 16 + tag.qwc * 16;
    bool done = false;
    switch (tag.id) {
      case kTagRefe:
      case kTagEnd: done = true; break;
      case kTagCnt:
      case kTagRef:
      case kTagRefs: next = after; break;
      case kTagNext: next = tag.addr; break;
      case kTagCall:
        if (depth >= 2) {
          walk.error = "call nested deeper than two levels";
          done = true;
          break;
        }
        stack[depth++] = after;
        next = tag.addr;
        break;
      case kTagRet:
        if (depth == 0) done = true;
        else next = stack[--depth];
        break;
    }
    if (done) {
      walk.ended = walk.error.empty();
      break;
    }
  }
  if (vifChain) DecodeVif(stream, walk.vif);
  else DecodeGif(stream, 0, stream.size(), walk.gif);
  return walk;
}

namespace {

void AppendGif(std::string& out, const std::vector<GifPacket>& packets, const char* indent) {
  char line[160];
  for (const GifPacket& p : packets) {
    static const char* const kFlg[4] = {"PACKED", "REGLIST", "IMAGE", "DISABLE"};
    std::snprintf(line, sizeof(line), "%sGIF NLOOP %u%s %s NREG %u REGS 0x%" PRIx64, indent, p.nloop,
                  p.eop ? " EOP" : "", kFlg[p.flg & 3], p.nreg, p.regs);
    out += line;
    if (p.pre) {
      std::snprintf(line, sizeof(line), " PRIM 0x%x", p.prim);
      out += line;
    }
    out += '\n';
    for (const auto& w : p.writes) {
      std::snprintf(line, sizeof(line), "%s  A+D 0x%02x = 0x%016" PRIx64 "\n", indent, w.first, w.second);
      out += line;
    }
  }
}

}  // namespace

std::string FormatDmaChain(const ChainWalk& walk) {
  std::string out;
  char line[160];
  size_t v = 0;
  for (size_t t = 0; t < walk.tags.size(); ++t) {
    const ChainTag& tag = walk.tags[t];
    std::snprintf(line, sizeof(line), "%08x %s QWC %u ADDR %08x%s\n", tag.at, TagName(tag.id), tag.qwc, tag.addr,
                  tag.irq ? " IRQ" : "");
    out += line;
    for (; v < walk.vif.size() && walk.vif[v].tag <= t; ++v) {
      const VifCommand& c = walk.vif[v];
      std::snprintf(line, sizeof(line), "  %s%s 0x%04x\n", VifCommandName(c.Cmd()), c.Irq() ? " (IRQ)" : "", c.Imm());
      out += line;
      AppendGif(out, c.gif, "    ");
    }
  }
  AppendGif(out, walk.gif, "  ");
  if (!walk.error.empty()) out += "error: " + walk.error + "\n";
  return out;
}

}  // namespace tools
