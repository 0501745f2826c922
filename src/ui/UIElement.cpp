#include "ui/UIElement.h"

#include <cstring>

namespace {

const vrk::Symbol& EmptySymbol() {
  static const vrk::Symbol* empty = new vrk::Symbol();
  return *empty;
}

const vrk::Symbol& Named(int32_t index) { return UIAnimationNameSymbol(index); }

}  // namespace

// ---- UIElement ----

UIElement::~UIElement() { delete animation; }

void UIElement::SetAnimation(UIAnimation* player) {
  if (player == animation) return;
  delete animation;
  animation = player;
}

bool UIElement::Load(UIPackage*) { return true; }

const vrk::Symbol* UIElement::GetTypeSymbol() const { return &EmptySymbol(); }

bool UIElement::IsAnimationDone() const { return animation == nullptr || animation->IsDone(); }

bool UIElement::IsAnimationCurrent(const vrk::Symbol& name) const {
  return animation == nullptr || animation->IsCurrent(name);
}

bool UIElement::PlayAnimation(const vrk::Symbol& name) { return animation != nullptr && animation->Play(name); }

void UIElement::StopAnimationNamed(const vrk::Symbol& name) {
  if (animation != nullptr) animation->StopNamed(name);
}

void UIElement::StopAnimation(bool restoreRest) {
  if (animation != nullptr) animation->Stop(restoreRest, true);
}

void UIElement::Update(float seconds) {
  if (animation != nullptr) animation->Update(seconds);
}

// ---- UIContainer ----

UIContainer::UIContainer() = default;

UIContainer::~UIContainer() {
  pendingRemovals_.Clear();
  for (const Child& child : children_) {
    if (child.owned) delete child.element;
  }
  children_.Clear();
}

bool UIContainer::Load(UIPackage* package) {
  if (package == nullptr) return false;
  for (const Child& child : children_) {
    if (!child.element->Load(package)) return false;
  }
  return true;
}

void UIContainer::RemoveChild(uint32_t childId) { pendingRemovals_.Add(childId); }

void UIContainer::SetMarked(bool marked) {
  ForChildren([&](UIElement& e) { e.SetMarked(marked); });
}

void UIContainer::SetInputBlocked(bool blocked) {
  SetFlag(kInputBlocked, blocked);
  ForChildren([&](UIElement& e) { e.SetInputBlocked(blocked); });
}

void UIContainer::Activate(bool resumed) {
  ForChildren([&](UIElement& e) { e.Activate(resumed); });
}

void UIContainer::Deactivate(bool removed) {
  ForChildren([&](UIElement& e) { e.Deactivate(removed); });
}

void UIContainer::Reset() {
  ForChildren([](UIElement& e) { e.Reset(); });
}

bool UIContainer::IsAnimationDone() const {
  if (!UIElement::IsAnimationDone()) return false;
  for (const Child& child : children_) {
    if (!child.element->IsAnimationDone()) return false;
  }
  return true;
}

bool UIContainer::IsAnimationCurrent(const vrk::Symbol& name) const {
  if (!UIElement::IsAnimationCurrent(name)) return false;
  for (const Child& child : children_) {
    if (!child.element->IsAnimationCurrent(name)) return false;
  }
  return true;
}

bool UIContainer::PlayAnimation(const vrk::Symbol& name) {
  const bool own = UIElement::PlayAnimation(name);
  ForChildren([&](UIElement& e) { e.PlayAnimation(name); });
  return own;
}

void UIContainer::StopAnimationNamed(const vrk::Symbol& name) {
  UIElement::StopAnimationNamed(name);
  ForChildren([&](UIElement& e) { e.StopAnimationNamed(name); });
}

void UIContainer::StopAnimation(bool restoreRest) {
  UIElement::StopAnimation(restoreRest);
  ForChildren([&](UIElement& e) { e.StopAnimation(restoreRest); });
}

void UIContainer::ResetPosition() {
  ForChildren([](UIElement& e) { e.ResetPosition(); });
}

// Removes the entry at index: the last entry takes its place (so the order
// changes) and only the removed element is deleted.
void UIContainer::RemoveEntry(int index) {
  Child* entries = children_.Data();
  const int last = children_.GetCount() - 1;
  if (index != last) {
    Child& found = entries[index];
    Child& tail = entries[last];
    if (tail.element != found.element) {
      if (found.owned) delete found.element;
      found.owned = tail.owned;
    } else if (tail.owned) {
      found.owned = true;
    }
    found.element = tail.element;
    tail.owned = false;
  }
  if (entries[last].owned) delete entries[last].element;
  children_.PopBack();
}

void UIContainer::ProcessRemovals() {
  while (!pendingRemovals_.IsEmpty()) {
    const uint32_t removed = pendingRemovals_.Back();
    pendingRemovals_.PopBack();
    for (int i = 0; i < children_.GetCount(); ++i) {
      if (children_[i].element->GetId() != removed) continue;
      RemoveEntry(i);
      break;
    }
  }
}

void UIContainer::Update(float seconds) {
  ProcessRemovals();
  UIElement::Update(seconds);
  // By index: a child's update may queue removals, which wait for the next
  // frame, but never changes the array now.
  for (int i = 0; i < children_.GetCount(); ++i) children_[i].element->Update(seconds);
}

void UIContainer::Draw() {
  if (HasFlag(kHidden)) return;
  ForChildren([](UIElement& e) { e.Draw(); });
}

void UIContainer::DrawOverlay() {
  if (HasFlag(kHidden)) return;
  ForChildren([](UIElement& e) { e.DrawOverlay(); });
}

void UIContainer::MoveBy(const vrk::Vector3& offset) {
  ForChildren([&](UIElement& e) { e.MoveBy(offset); });
}

void UIContainer::ClearPlanarPosition() {
  ForChildren([](UIElement& e) { e.ClearPlanarPosition(); });
}

void UIContainer::SetPosition(const vrk::Vector3& position) {
  ForChildren([&](UIElement& e) { e.SetPosition(position); });
}

void UIContainer::SetScale(float scale) {
  ForChildren([&](UIElement& e) { e.SetScale(scale); });
}

void UIContainer::SetColour(const vrk::Vector4& colour) {
  ForChildren([&](UIElement& e) { e.SetColour(colour); });
}

void UIContainer::RestoreColour() {
  ForChildren([](UIElement& e) { e.RestoreColour(); });
}

void UIContainer::ModulateColour(const vrk::Vector4& colour) {
  ForChildren([&](UIElement& e) { e.ModulateColour(colour); });
}

void UIContainer::StepForward() {
  ForChildren([](UIElement& e) { e.StepForward(); });
}

void UIContainer::StepBack() {
  ForChildren([](UIElement& e) { e.StepBack(); });
}

void UIContainer::LoadValue() {
  ForChildren([](UIElement& e) { e.LoadValue(); });
}

void UIContainer::CommitValue() {
  ForChildren([](UIElement& e) { e.CommitValue(); });
}

void UIContainer::RevertValue() {
  ForChildren([](UIElement& e) { e.RevertValue(); });
}

UIElement* UIContainer::GetTextChild(int n) const {
  for (const Child& child : children_) {
    if (child.element->HasFlag(kTextItem) && --n == 0) return child.element;
  }
  return nullptr;
}

void UIContainer::AddChild(UIElement* element, bool owned) {
  if (element == nullptr) return;
  Child child;
  child.owned = owned;
  child.element = element;
  children_.Add(child);
}

UIElement* UIContainer::GetChild(int index) const {
  return index >= 0 && index < children_.GetCount() ? children_[index].element : nullptr;
}

bool UIContainer::OwnsChild(int index) const {
  return index >= 0 && index < children_.GetCount() && children_[index].owned;
}

UIElement* UIContainer::Find(const char* name, uint32_t kindBit, bool recursive) const {
  if (name == nullptr) return nullptr;
  for (const Child& child : children_) {
    UIElement* element = child.element;
    if (element->HasFlag(kindBit)) {
      const auto* named = dynamic_cast<const UINamedItem*>(element);
      const char* itemName = named ? named->GetItemName() : nullptr;
      if (itemName != nullptr && std::strcmp(itemName, name) == 0) return element;
    }
    if (recursive && element->IsContainer()) {
      if (UIElement* found = static_cast<const UIContainer*>(element)->Find(name, kindBit, true)) return found;
    }
  }
  return nullptr;
}

UIElement* UIContainer::FindChild(const char* name, bool recursive) const { return Find(name, kTextItem, recursive); }

UIElement* UIContainer::FindModelChild(const char* name, bool recursive) const {
  return Find(name, kModelItem, recursive);
}

UIElement* UIContainer::FindNumberChild(const char* name, bool recursive) const {
  return Find(name, kNumberItem, recursive);
}

// ---- UIScreen ----

void UIScreen::Activate(bool resumed) {
  if (state_ == kExited) {
    StopAnimation(true);
    state_ = kIdle;
  }
  if (state_ != kIdle && state_ != kExiting) {
    UIContainer::Activate(resumed);
    return;
  }
  if (state_ == kExiting) StopAnimation(true);
  PlayAnimation(Named(kUIAnimEnter));
  resumeFlag_ = resumed;
  state_ = kEntering;
}

void UIScreen::Deactivate(bool removed) {
  StopAnimation(false);
  UIContainer::Deactivate(removed);
  state_ = kExited;
}

void UIScreen::Exit(bool flag) {
  if (state_ == kExiting) return;
  exitFlag_ = flag;
  StopAnimation(false);
  state_ = kExiting;
  PlayAnimation(Named(kUIAnimExit));
}

bool UIScreen::PlayTransition(const vrk::Symbol& name, bool onlyWhenActive, bool restoreRest) {
  if (state_ == kTransition) {
    Deactivate(true);
    return false;
  }
  if (onlyWhenActive && state_ != kActive) return false;
  savedState_ = state_;
  StopAnimation(restoreRest);
  PlayAnimation(name);
  state_ = kTransition;
  return true;
}

void UIScreen::UpdateState() {
  switch (state_) {
    case kEntering:
      if (!IsAnimationCurrent(Named(kUIAnimDefault))) return;
      state_ = kActive;
      PlayAnimation(Named(kUIAnimDefault));
      Activate(resumeFlag_);
      return;
    case kTransition:
      if (!IsAnimationDone()) return;
      StopAnimation(true);
      if (savedState_ == kActive) PlayAnimation(Named(kUIAnimDefault));
      if (savedState_ == kEntering) PlayAnimation(Named(kUIAnimEnter));
      if (savedState_ == kExiting) PlayAnimation(Named(kUIAnimExit));
      state_ = savedState_;
      return;
    case kExiting:
      if (IsAnimationDone()) {
        SetInputBlocked(false);
        state_ = kExited;
      } else {
        SetInputBlocked(true);
      }
      return;
    default:
      return;
  }
}

void UIScreen::Update(float seconds) {
  UpdateState();
  UIContainer::Update(seconds);
}
