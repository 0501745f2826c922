#include "ui/CinematicScreen.h"

namespace {

void Step(CinematicScreen::Text& text, float dt) {
  if (text.fadeSeconds <= 0.0f) {
    text.alpha = text.fadeTo;
    return;
  }
  text.fadeElapsed = text.fadeElapsed + dt < text.fadeSeconds ? text.fadeElapsed + dt : text.fadeSeconds;
  text.alpha = text.fadeFrom + (text.fadeTo - text.fadeFrom) * (text.fadeElapsed / text.fadeSeconds);
}

}  // namespace

void CinematicScreen::Show(const Text& text) {
  Delete(text.id);
  texts_.push_back(text);
  Text& shown = texts_.back();
  shown.fadeElapsed = 0.0f;
  Step(shown, 0.0f);
}

bool CinematicScreen::Delete(const vrk::Symbol& id) {
  for (auto it = texts_.begin(); it != texts_.end(); ++it) {
    if (it->id != id) continue;
    texts_.erase(it);
    return true;
  }
  return false;
}

bool CinematicScreen::Fade(const vrk::Symbol& id, float seconds, float value) {
  Text* text = FindText(id);
  if (text == nullptr) return false;
  text->fadeFrom = text->alpha;
  text->fadeTo = value;
  text->fadeSeconds = seconds;
  text->fadeElapsed = 0.0f;
  Step(*text, 0.0f);
  return true;
}

CinematicScreen::Text* CinematicScreen::FindText(const vrk::Symbol& id) {
  for (Text& text : texts_) {
    if (text.id == id) return &text;
  }
  return nullptr;
}

const CinematicScreen::Text* CinematicScreen::Find(const vrk::Symbol& id) const {
  return const_cast<CinematicScreen*>(this)->FindText(id);
}

void CinematicScreen::Update(float dt) {
  UIScreen::Update(dt);
  for (Text& text : texts_) Step(text, dt);
}

const vrk::Symbol& CinematicScreen::TypeName() {
  static const vrk::Symbol* name = new vrk::Symbol("cinematicscreen");
  return *name;
}

UIElement* CinematicScreen::Make(void*, void*, const UIRecord&) { return new CinematicScreen; }
