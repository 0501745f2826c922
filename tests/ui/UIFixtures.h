// What the UI tests share: elements that record the calls they get, and an
// animation set built with the tools' writer and read back.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Symbol.h"
#include "platform/TuneData.h"
#include "tools/UIPackageWriter.h"
#include "ui/UIAnimation.h"
#include "ui/UIElement.h"

namespace uitest {

// The calls an element got, as "Name(arg)" texts, in order.
using Calls = std::vector<std::string>;

// A leaf that records Activate, Deactivate, Draw and Update calls and that
// can fail its load.
class Probe : public UIElement {
 public:
  explicit Probe(Calls* calls = nullptr, std::string tag = "p") : calls_(calls), tag_(std::move(tag)) {}
  ~Probe() override { Note("~"); }
  bool Load(UIPackage*) override {
    Note("Load");
    return loads;
  }
  void Activate(bool r) override { Note(r ? "Activate(1)" : "Activate(0)"); }
  void Deactivate(bool r) override { Note(r ? "Deactivate(1)" : "Deactivate(0)"); }
  void Draw() override { Note("Draw"); }
  void Update(float s) override {
    UIElement::Update(s);
    Note("Update");
  }
  bool loads = true;

 private:
  void Note(const char* what) {
    if (calls_) calls_->push_back(tag_ + "." + what);
  }
  Calls* calls_;
  std::string tag_;
};

// A named text item for the finders.
class NamedText : public UIElement, public UINamedItem {
 public:
  explicit NamedText(const char* name, uint32_t kind = kTextItem) : name_(name) { flags = kind; }
  const char* GetItemName() const override { return name_; }

 private:
  const char* name_;
};

// A set read from a tune block the writer laid out; the block stays alive
// with the fixture.
struct AnimationSet {
  explicit AnimationSet(const tools::UIAnimationSetDesc& desc) {
    tools::TuneBlockBuilder block;
    const uint32_t at = tools::AddUIAnimationSet(block, desc);
    Load(block, at);
  }
  void Load(const tools::TuneBlockBuilder& block, uint32_t at);
  UIAnimationSet* Get() const { return set.Get(); }

  vrk::RefPtr<vrk::TuneData> record;
  vrk::RefPtr<UIAnimationSet> set;
};

// One animation of that name and length, without tracks.
tools::UIAnimationDesc Anim(const char* name, float length);

}  // namespace uitest

namespace uitest {

// A package read from the writer's description (null when it does not
// read); the caller holds it.
UIPackage* ReadPackage(const tools::UIPackageDesc& desc, const char* name);

}  // namespace uitest

// ---- tune records read back ----
#include "platform/TuneData.h"
#include "tools/TuneDataWriter.h"

namespace uitest {

// A tune record as the loader reads it from the writer's record, its local
// names in the symbol table (empty, with a failed expectation, when it does
// not read).
vrk::RefPtr<vrk::TuneData> ReadTuneRecord(const tools::TuneRecord& record);

}  // namespace uitest
