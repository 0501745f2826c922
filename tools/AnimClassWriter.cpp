#include "tools/AnimClassWriter.h"

#include <algorithm>

namespace tools {

namespace {

class ClassOut {
 public:
  ClassOut(ResourceWriter& out, std::vector<std::string>& locals) : out_(out), locals_(locals) {}

  void Sym(const std::string& name) {
    if (name.empty()) {
      out_.WriteU16(0xFFFF);
      return;
    }
    auto it = std::find(locals_.begin(), locals_.end(), name);
    if (it == locals_.end()) {
      locals_.push_back(name);
      it = locals_.end() - 1;
    }
    out_.WriteU16(static_cast<uint16_t>(it - locals_.begin()));
  }
  void Vec(const float* v) { out_.WriteVector3(v[0], v[1], v[2]); }
  void Count(size_t n) { out_.WriteI32(static_cast<int32_t>(n)); }
  void Reel(const ClassReelRef& r) {
    Sym(r.reel);
    Sym(r.cellGroup);
  }
  ResourceWriter& W() { return out_; }

 private:
  ResourceWriter& out_;
  std::vector<std::string>& locals_;
};

void WriteStates(ClassOut& o, const std::vector<ClassState>& states) {
  ResourceWriter& w = o.W();
  o.Count(states.size());
  for (const ClassState& s : states) {
    o.Count(s.transitions.size());
    for (const ClassTransition& t : s.transitions) {
      w.WriteI32(t.argument);
      w.WriteI32(t.condition);
      o.Count(t.actions.size());
      for (const ClassAction& a : t.actions) {
        w.WriteI32(a.type);
        w.WriteI32(a.target);
        w.WriteI32(a.blend);
        w.WriteI32(a.argument);
        if (a.type >= 1 && a.type <= 7) w.WriteI32(a.extra);
      }
    }
    w.WriteI32(s.holdArgument);
    w.WriteI32(s.holdCondition);
    w.WriteI32(s.holdTarget);
    w.WriteI32(s.blend);
    w.WriteI32(s.custom);
    o.Sym(s.name);
  }
}

void WriteClips(ClassOut& o, const std::vector<ClassClip>& clips) {
  ResourceWriter& w = o.W();
  o.Count(clips.size());
  for (const ClassClip& c : clips) {
    w.WriteFloat(c.in);
    w.WriteFloat(c.out);
    w.WriteFloat(c.speed);
    for (int32_t v : {c.reel, c.events, c.triple, c.blend, c.param, c.noise}) w.WriteI32(v);
    o.Sym(c.name);
  }
}

void WriteValues(ClassOut& o, const std::vector<ClassValue>& values) {
  ResourceWriter& w = o.W();
  o.Count(values.size());
  for (const ClassValue& v : values) {
    w.WriteI32(v.type);
    if (v.type == 1 || v.type == 4 || v.type == 5) {
      w.WriteFloat(v.f);
    } else if (v.type == 9 || v.type == 10) {
      o.Sym(v.name);
    } else {
      w.WriteI32(v.raw);
    }
  }
}

}  // namespace

void AppendAnimClass(ResourceWriter& out, const AnimClassImage& image, std::vector<std::string>& locals) {
  ClassOut o(out, locals);
  out.WriteI32(image.guard[0]);
  out.WriteI32(image.guard[1]);
  out.WriteI16(image.initialState);
  WriteStates(o, image.states);
  o.Count(image.conditions.size());
  for (const ClassCondition& c : image.conditions) {
    out.WriteI32(c.argument);
    out.WriteI32(c.condition);
  }
  o.Count(image.sequences.size());
  for (const ClassSequence& s : image.sequences) {
    out.WriteI32(s.step);
    out.WriteI32(s.events);
    o.Sym(s.name);
  }
  o.Count(image.steps.size());
  for (const ClassStep& s : image.steps) {
    out.WriteI32(s.clip);
    out.WriteI32(s.blend);
  }
  WriteClips(o, image.clips);
  o.Count(image.combined.size());
  for (const ClassCombined& c : image.combined) {
    out.WriteI32(c.flag);
    if (c.flag != 0) continue;
    o.Reel(c.a);
    o.Reel(c.b);
  }
  o.Count(image.reels.size());
  for (const ClassReelRef& r : image.reels) o.Reel(r);
  o.Count(image.params.size());
  for (const ClassParam& p : image.params) {
    out.WriteU8(p.bitA);
    out.WriteU8(p.bitB);
    out.WriteU8(p.byte);
    out.WriteU16(p.size);
    if (p.bitB != 0) {
      o.Sym(p.name);
    } else {
      out.WriteI32(p.offset);
    }
  }
  o.Count(image.blob.size());
  out.WriteBytes(image.blob.data(), image.blob.size());
  o.Count(image.namedIntegers.size());
  for (const auto& [name, value] : image.namedIntegers) {
    o.Sym(name);
    out.WriteI32(value);
  }
  o.Count(image.noiseSets.size());
  for (const auto& set : image.noiseSets) {
    o.Count(set.size());
    for (const ClassNoise& n : set) {
      out.WriteU16(n.node);
      out.WriteU16(n.component);
      for (const auto& v : n.vectors) o.Vec(v);
    }
  }
  o.Count(image.functionRecords.size());
  for (const ClassFunctionRecord& f : image.functionRecords) {
    out.WriteI32(f.number);
    out.WriteI32(f.param);
  }
  o.Count(image.stateNames.size());
  for (const auto& [name, index] : image.stateNames) {
    o.Sym(name);
    out.WriteI32(index);
  }
  o.Count(image.integers.size());
  for (int32_t v : image.integers) out.WriteI32(v);
  o.Count(image.strings.size());
  out.WriteBytes(image.strings.data(), image.strings.size());
  o.Count(image.customs.size());
  for (const ClassCustom& c : image.customs) {
    out.WriteI32(c.reader);
    out.WriteBytes(c.data.data(), c.data.size());
  }
  o.Count(image.blends.size());
  for (const ClassBlend& b : image.blends) {
    out.WriteFloat(b.duration);
    out.WriteI32(b.triple);
    out.WriteI32(b.events);
    out.WriteI32(b.curve);
  }
  o.Count(image.triples.size());
  for (const auto& t : image.triples) {
    for (int i = 0; i < 3; ++i) o.Vec(&t[3 * i]);
  }
  o.Count(image.eventLists.size());
  for (const auto& list : image.eventLists) {
    o.Count(list.size());
    for (const ClassEvent& e : list) {
      out.WriteFloat(e.time);
      out.WriteI32(e.flags);
      out.WriteI32(e.function);
      out.WriteI32(e.argument);
    }
  }
  WriteValues(o, image.values);
  out.WriteU16(image.lastWord);
}

AnimClassImage LoopingReelClass(const std::string& state, const std::string& reel, float seconds) {
  AnimClassImage c;
  ClassState s;
  s.name = state;
  s.transitions = {{0, 0, {ClassAction{1, 0, 0, 0, 0}}}};  // play sequence 0
  c.states = {s};
  c.sequences = {{TaggedRef(0), 0, state}};
  c.steps = {{0, 0}, {-1, 0}};
  ClassClip clip;
  clip.out = seconds;
  clip.reel = TaggedRef(0);
  clip.name = state;
  c.clips = {clip};
  c.reels = {{reel, ""}};
  c.stateNames = {{state, 0}};
  return c;
}

AnimClassImage ReelStatesClass(const std::vector<ReelState>& states, int32_t textEvent, int32_t fireEvent) {
  AnimClassImage c;
  for (size_t n = 0; n < states.size(); ++n) {
    const ReelState& r = states[n];
    const auto i = static_cast<int32_t>(n);
    ClassState s;
    s.name = r.name;
    s.transitions = {{0, 0, {ClassAction{1, i, 0, 0, 0}}}};  // play sequence i
    c.states.push_back(s);
    c.sequences.push_back({TaggedRef(2 * i), 0, r.name});
    c.steps.push_back({i, 0});
    c.steps.push_back({-1, 0});
    ClassClip clip;
    clip.out = r.seconds;
    clip.reel = TaggedRef(i);
    clip.name = r.name;
    if (!r.text.empty()) {
      const auto offset = static_cast<int32_t>(c.strings.size());
      c.strings += r.text;
      c.strings.push_back('\0');
      c.values.emplace_back(3, TaggedRef(offset));
      const auto value = static_cast<int32_t>(c.values.size()) - 1;
      const int32_t function = fireEvent >= 0 && r.text == "!fire" ? fireEvent : textEvent;
      c.eventLists.push_back({ClassEvent{r.time, 0, function, TaggedRef(value)}});
      clip.events = TaggedRef(static_cast<int32_t>(c.eventLists.size()) - 1);
    }
    c.clips.push_back(clip);
    c.reels.push_back({r.reel, ""});
    c.stateNames.push_back({r.name, i});
  }
  return c;
}

ChunkFileResource AnimClassResourceChunk(const std::string& name, const AnimClassImage& image) {
  ChunkFileResource res;
  res.tag = "animatio";
  res.name = name;
  ResourceWriter body;
  AppendAnimClass(body, image, res.locals);
  res.body = body.Take();
  return res;
}

}  // namespace tools
