// The UI's class tree: UIElement (the root every widget, HUD element and
// screen derives from), UIContainer (an element owning child elements and
// forwarding to them) and UIScreen (a container with an enter / active /
// exit life cycle that the HUD manager's screen stack drives).
//
// The virtual operations keep one order in every class; derived classes
// append theirs after them. Names used by other code for the same things:
// RefreshData is LoadValue, FindChildByTag is FindModelChild, and
// DrawChildren / DrawChildrenOverlay are the container's Draw and
// DrawOverlay.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "ui/UIAnimation.h"
#include "ui/UIPackage.h"

class UIElement : public vrk::CategoryAllocated<UIElement> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemUI;

  enum Flag : uint32_t {
    kHidden = 0x1,
    kMarked = 0x2,
    kDisabled = 0x8,
    kTextItem = 0x10,
    kModelItem = 0x20,
    kNumberItem = 0x40,
    kInputBlocked = 0x80,
  };

  UIElement() = default;
  UIElement(const UIElement&) = delete;
  UIElement& operator=(const UIElement&) = delete;

  // The 42 operations, in their fixed order.
  virtual ~UIElement();
  virtual bool Load(UIPackage* package);
  // The type name of a screen ("cinematicscreen"); the empty symbol here.
  virtual const vrk::Symbol* GetTypeSymbol() const;
  virtual bool ReservedQuery() const { return false; }
  virtual void RemoveChild(uint32_t) {}
  virtual void ReservedHook() {}
  virtual void SetTextId(const vrk::Symbol&) {}
  virtual void SetMarked(bool marked) { SetFlag(kMarked, marked); }
  virtual bool IsContainer() const { return false; }
  virtual void SetInputBlocked(bool blocked) { SetFlag(kInputBlocked, blocked); }
  virtual void Activate(bool) {}
  virtual void Deactivate(bool) {}
  virtual void Reset() {}
  virtual bool IsAnimationDone() const;
  virtual bool IsAnimationCurrent(const vrk::Symbol& name) const;
  virtual bool PlayAnimation(const vrk::Symbol& name);
  virtual void StopAnimationNamed(const vrk::Symbol& name);
  virtual void StopAnimation(bool restoreRest);
  virtual void ResetPosition() {}
  virtual bool IsActive() const { return true; }
  virtual bool IsExiting() const { return false; }
  virtual bool IsExited() const { return true; }
  virtual void Exit(bool) {}
  virtual void HandleCancel() {}
  virtual void HandleAccept() {}
  virtual void Update(float seconds);
  virtual void Draw() {}
  virtual void DrawOverlay() {}
  virtual vrk::Vector3 GetPosition() const { return vrk::Vector3(); }
  virtual void MoveBy(const vrk::Vector3&) {}
  virtual void ClearPlanarPosition() {}
  virtual void SetPosition(const vrk::Vector3&) {}
  virtual void SetScale(float) {}
  virtual void SetColour(const vrk::Vector4&) {}
  virtual void RestoreColour() {}
  virtual void ModulateColour(const vrk::Vector4&) {}
  virtual void SetDataSource(void*) {}
  virtual void StepForward() {}
  virtual void StepBack() {}
  virtual void LoadValue() {}
  virtual void CommitValue() {}
  virtual void RevertValue() {}

  uint32_t GetFlags() const { return flags; }
  bool HasFlag(uint32_t bit) const { return (flags & bit) != 0; }
  void SetFlag(uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
  uint32_t GetId() const { return id; }
  void SetId(uint32_t value) { id = value; }
  UIAnimation* GetAnimation() const { return animation; }
  // Takes ownership of player (deleting the previous one).
  void SetAnimation(UIAnimation* player);

 protected:
  uint32_t flags = 0;
  uint32_t id = 0;
  UIAnimation* animation = nullptr;
};

// What the text, model and number items give the container's finders: the
// name they match by (the record's name, a model item's override name).
class UINamedItem {
 public:
  virtual ~UINamedItem() = default;
  // Null when the item has no name (a number item without a record).
  virtual const char* GetItemName() const = 0;
};

class UIContainer : public UIElement {
 public:
  struct Child {
    bool owned = false;
    UIElement* element = nullptr;
  };

  UIContainer();
  ~UIContainer() override;

  bool Load(UIPackage* package) override;
  // Queued; the child goes at the start of the next Update.
  void RemoveChild(uint32_t childId) override;
  void SetMarked(bool marked) override;
  bool IsContainer() const override { return true; }
  void SetInputBlocked(bool blocked) override;
  void Activate(bool resumed) override;
  void Deactivate(bool removed) override;
  void Reset() override;
  bool IsAnimationDone() const override;
  bool IsAnimationCurrent(const vrk::Symbol& name) const override;
  bool PlayAnimation(const vrk::Symbol& name) override;
  void StopAnimationNamed(const vrk::Symbol& name) override;
  void StopAnimation(bool restoreRest) override;
  void ResetPosition() override;
  void Update(float seconds) override;
  void Draw() override;
  void DrawOverlay() override;
  void MoveBy(const vrk::Vector3& offset) override;
  void ClearPlanarPosition() override;
  void SetPosition(const vrk::Vector3& position) override;
  void SetScale(float scale) override;
  void SetColour(const vrk::Vector4& colour) override;
  void RestoreColour() override;
  void ModulateColour(const vrk::Vector4& colour) override;
  void StepForward() override;
  void StepBack() override;
  void LoadValue() override;
  void CommitValue() override;
  void RevertValue() override;
  // The n-th child (from 1) with the text-item bit; null when fewer.
  virtual UIElement* GetTextChild(int n) const;

  // Appends a child (owned: deleted with its entry).
  void AddChild(UIElement* element, bool owned);
  int GetChildCount() const { return children_.GetCount(); }
  UIElement* GetChild(int index) const;
  bool OwnsChild(int index) const;
  // The first child of that kind whose name is name; recursive descends
  // into container children right after testing them. The name is the
  // child's UINamedItem name (its record's name).
  UIElement* FindChild(const char* name, bool recursive) const;
  UIElement* FindModelChild(const char* name, bool recursive) const;
  UIElement* FindNumberChild(const char* name, bool recursive) const;
  UIPackage* GetPackage() const { return package_.Get(); }

 protected:
  // Derived containers: holds package (counted).
  void SetPackage(UIPackage* package) { package_ = vrk::RefPtr<UIPackage>(package); }
  template <class F>
  void ForChildren(F f) const {
    for (const Child& child : children_) f(*child.element);
  }

 private:
  UIElement* Find(const char* name, uint32_t kindBit, bool recursive) const;
  void ProcessRemovals();
  void RemoveEntry(int index);

  vrk::RefPtr<UIPackage> package_;
  vrk::Array<Child> children_{kCategory};
  vrk::Array<uint32_t> pendingRemovals_{4, kCategory};
};

class UIScreen : public UIContainer {
 public:
  enum State : uint32_t { kIdle = 0, kEntering = 1, kActive = 2, kTransition = 3, kExiting = 4, kExited = 5 };

  ~UIScreen() override = default;
  void Activate(bool resumed) override;
  void Deactivate(bool removed) override;
  bool IsActive() const override { return state_ == kActive; }
  bool IsExiting() const override { return state_ == kExiting; }
  bool IsExited() const override { return state_ == kExited; }
  void Exit(bool flag) override;
  void Update(float seconds) override;

  // Plays name as a transition, returning afterwards to the state it left.
  bool PlayTransition(const vrk::Symbol& name, bool onlyWhenActive, bool restoreRest);
  State GetState() const { return static_cast<State>(state_); }
  bool GetResumeFlag() const { return resumeFlag_; }
  bool GetExitFlag() const { return exitFlag_; }

 private:
  void UpdateState();

  uint32_t state_ = kIdle;
  uint32_t savedState_ = kIdle;
  bool resumeFlag_ = true;
  bool exitFlag_ = false;
};
