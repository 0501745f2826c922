#include "ui/UIAnimation.h"

#include <cmath>

#include "foundation/DebugOutput.h"
#include "world/models/ModelSetInst.h"

namespace {

const char* const kNames[kUIAnimNameCount] = {"enter",    "default", "exit",     "select",    "heal", "movenext",
                                              "moveprev", "alphain", "alphaout", "quillmark", "pulse"};

bool Loops(int32_t nameIndex) {
  return nameIndex == kUIAnimDefault || nameIndex == kUIAnimHeal || nameIndex == kUIAnimPulse;
}

bool TimeOk(float t) { return std::isfinite(t) && t >= 0.0f; }

// Linear between keys; before the first and after the last, the end key.
template <class Key, class F>
void Sample(const std::vector<Key>& keys, float t, F set) {
  if (keys.empty()) return;
  if (t <= keys.front().time) return set(keys.front(), keys.front(), 0.0f);
  for (size_t i = 1; i < keys.size(); ++i) {
    if (t >= keys[i].time) continue;
    const float span = keys[i].time - keys[i - 1].time;
    return set(keys[i - 1], keys[i], span > 0.0f ? (t - keys[i - 1].time) / span : 1.0f);
  }
  set(keys.back(), keys.back(), 0.0f);
}

float Lerp(float a, float b, float f) { return a + (b - a) * f; }

}  // namespace

const vrk::Symbol& UIAnimationNameSymbol(int32_t index) {
  // Interned on first use and held for the program's life.
  static vrk::Symbol* symbols = [] {
    auto* table = new vrk::Symbol[kUIAnimNameCount + 1];
    for (int32_t i = 0; i < kUIAnimNameCount; ++i) table[i] = vrk::Symbol(kNames[i]);
    return table;
  }();
  return index >= 0 && index < kUIAnimNameCount ? symbols[index] : symbols[kUIAnimNameCount];
}

// ---- the set ----

UIAnimationSet* UIAnimationSet::Read(const UIRecord& record, const char* what) {
  const char* why = nullptr;
  uint32_t version = 0;
  uint32_t count = 0;
  UIRecord list;
  if (!record.Word(0, version) || !record.Word(4, count)) {
    why = "the record is cut short";
  } else if (version != kVersion) {
    why = "unknown version";
  } else if (!record.Array(8, count, kAnimationSize, list)) {
    why = "the animation list does not fit its block";
  }
  auto* set = why ? nullptr : new (kCategory) UIAnimationSet;
  if (!why && set == nullptr) why = "out of memory";
  for (uint32_t i = 0; !why && i < count; ++i) {
    Animation animation;
    if (set->ReadAnimation(list.Element(i, kAnimationSize), animation, why)) set->animations_.push_back(animation);
  }
  if (why == nullptr) return set;
  vrk::ReportError("UIAnimation %s: %s\n", what ? what : "?", why);
  delete set;
  return nullptr;
}

bool UIAnimationSet::ReadAnimation(const UIRecord& record, Animation& out, const char*& why) {
  uint32_t nameIndex = 0, trackCount = 0, colourCount = 0;
  UIRecord tracks, colours;
  if (!record.Word(0, nameIndex) || !record.Float(4, out.length) || !record.Word(8, trackCount) ||
      !record.Word(16, colourCount)) {
    why = "an animation is cut short";
  } else if (nameIndex >= kUIAnimNameCount) {
    why = "an animation name is outside the name table";
  } else if (!TimeOk(out.length)) {
    why = "an animation length is negative or not a number";
  } else if (!record.Array(12, trackCount, kTrackSize, tracks) ||
             !record.Array(20, colourCount, kColourKeySize, colours)) {
    why = "a track or colour list does not fit its block";
  }
  if (why) return false;
  out.nameIndex = static_cast<int32_t>(nameIndex);
  out.name = UIAnimationNameSymbol(out.nameIndex);
  float last = 0.0f;
  for (uint32_t c = 0; c < colourCount; ++c) {
    const UIRecord key = colours.Element(c, kColourKeySize);
    ColourKey k;
    for (uint32_t j = 0; j < 4; ++j) key.Float(4 + 4 * j, k.rgba[j]);
    if (!key.Float(0, k.time) || !TimeOk(k.time) || k.time < last) return (why = "bad colour key time"), false;
    last = k.time;
    out.colour.push_back(k);
  }
  for (uint32_t t = 0; t < trackCount; ++t) {
    const UIRecord track = tracks.Element(t, kTrackSize);
    const char* node = nullptr;
    uint32_t keyCount = 0;
    UIRecord keys;
    if (!track.String(0, node) || node == nullptr || !track.Word(4, keyCount) ||
        !track.Array(8, keyCount, kNodeKeySize, keys)) {
      return (why = "a node track's name or keys lie outside its block"), false;
    }
    Track out_track;
    out_track.node = vrk::Symbol(node);
    last = 0.0f;
    for (uint32_t k = 0; k < keyCount; ++k) {
      const UIRecord key = keys.Element(k, kNodeKeySize);
      NodeKey nk;
      key.Float(4, nk.offset.x);
      key.Float(8, nk.offset.y);
      key.Float(12, nk.offset.z);
      if (!key.Float(0, nk.time) || !TimeOk(nk.time) || nk.time < last) return (why = "bad node key time"), false;
      last = nk.time;
      out_track.keys.push_back(nk);
    }
    out.tracks.push_back(out_track);
  }
  return true;
}

const UIAnimationSet::Animation* UIAnimationSet::Find(const vrk::Symbol& name) const {
  for (const Animation& animation : animations_) {
    if (animation.name == name) return &animation;
  }
  return nullptr;
}

// ---- the player ----

UIAnimation::StyleLookup UIAnimation::s_styleLookup = nullptr;

UIAnimation::UIAnimation(const UIAnimationSet* definition, const vrk::Symbol& style, bool flag) : flag_(flag) {
  if (definition == nullptr && s_styleLookup != nullptr) definition = s_styleLookup(style);
  set_ = const_cast<UIAnimationSet*>(definition);
}

UIAnimation::~UIAnimation() = default;

void UIAnimation::AddTarget(vrk::ModelSetInst* target, const vrk::Symbol& node) {
  if (target == nullptr) return;
  Target entry;
  entry.model = target;
  entry.node = node;
  entry.rest = target->GetTransform() ? *target->GetTransform() : vrk::Matrix::kIdentity;
  targets_.push_back(entry);
  Pose();
}

bool UIAnimation::FindTarget(const vrk::ModelSetInst* target, vrk::Vector3& position) const {
  for (const Target& entry : targets_) {
    if (entry.model != target) continue;
    position = vrk::Vector3(entry.rest.m[3][0] + entry.offset.x, entry.rest.m[3][1] + entry.offset.y,
                            entry.rest.m[3][2] + entry.offset.z);
    return true;
  }
  return false;
}

void UIAnimation::RestoreTargets() {
  for (Target& entry : targets_) {
    entry.offset = vrk::Vector3();
    entry.model->SetTransform(entry.rest);
  }
}

void UIAnimation::ResetTargets() { RestoreTargets(); }

bool UIAnimation::Play(const vrk::Symbol& name) {
  const UIAnimationSet::Animation* animation = set_ ? set_->Find(name) : nullptr;
  if (animation == nullptr) return false;
  current_ = animation;
  time_ = 0.0f;
  colourValid_ = false;  // set again by a colour curve
  Pose();
  return true;
}

void UIAnimation::StopNamed(const vrk::Symbol& name) {
  if (current_ != nullptr && current_->name == name) Stop(true, false);
}

void UIAnimation::Stop(bool restoreRest, bool reset) {
  current_ = nullptr;
  time_ = 0.0f;
  if (restoreRest) RestoreTargets();
  if (reset) colourValid_ = false;
}

bool UIAnimation::IsCurrent(const vrk::Symbol& name) const { return current_ == nullptr || current_->name == name; }

void UIAnimation::Update(float seconds) {
  if (current_ == nullptr) return;
  time_ += seconds > 0.0f ? seconds : 0.0f;
  if (time_ >= current_->length) {
    if (Loops(current_->nameIndex) && current_->length > 0.0f) {
      time_ = std::fmod(time_, current_->length);
    } else {
      // The end pose stays: the next animation starts from where this left.
      time_ = current_->length;
      Pose();
      current_ = nullptr;
      return;
    }
  }
  Pose();
}

// Places every target the current animation has a track for and takes the
// colour curve's value.
void UIAnimation::Pose() {
  if (current_ == nullptr) return;
  for (Target& entry : targets_) {
    for (const UIAnimationSet::Track& track : current_->tracks) {
      if (track.node != entry.node) continue;
      Sample(track.keys, time_, [&](const UIAnimationSet::NodeKey& a, const UIAnimationSet::NodeKey& b, float f) {
        entry.offset = vrk::Vector3(Lerp(a.offset.x, b.offset.x, f), Lerp(a.offset.y, b.offset.y, f),
                                    Lerp(a.offset.z, b.offset.z, f));
      });
      vrk::Matrix placed = entry.rest;
      placed.m[3][0] += entry.offset.x;
      placed.m[3][1] += entry.offset.y;
      placed.m[3][2] += entry.offset.z;
      entry.model->SetTransform(placed);
      break;
    }
  }
  if (current_->colour.empty()) return;
  Sample(current_->colour, time_, [&](const UIAnimationSet::ColourKey& a, const UIAnimationSet::ColourKey& b, float f) {
    for (int j = 0; j < 4; ++j) colour_[j] = Lerp(a.rgba[j], b.rgba[j], f);
  });
  colourValid_ = true;
}

void UIAnimation::ApplyColour(float rgba[4]) const {
  if (!colourValid_) return;
  rgba[3] *= colour_[3];
  for (int j = 0; j < 3; ++j) rgba[j] *= colour_[j];
}
