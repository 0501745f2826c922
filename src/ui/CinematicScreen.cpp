#include "ui/CinematicScreen.h"

#include "ui/UITextBlock.h"

namespace {

// Texts are anchored at their position: horizontally at the left edge,
// vertically at the middle; messages at their middle both ways.
constexpr int32_t kAnchorLeft = 0, kAnchorCentre = 1;
// Wrap width in screen fractions: a text may run to the screen's width.
constexpr float kWrapWidth = 1.0f;

void Step(CinematicScreen::Text& text, float dt) {
  if (text.fadeSeconds <= 0.0f) {
    text.alpha = text.fadeTo;
    return;
  }
  text.fadeElapsed = text.fadeElapsed + dt < text.fadeSeconds ? text.fadeElapsed + dt : text.fadeSeconds;
  text.alpha = text.fadeFrom + (text.fadeTo - text.fadeFrom) * (text.fadeElapsed / text.fadeSeconds);
}

}  // namespace

CinematicScreen::~CinematicScreen() { Clear(); }

void CinematicScreen::Recolour(Entry& entry) {
  if (entry.block == nullptr) return;
  const float rgba[4] = {entry.colour.x, entry.colour.y, entry.colour.z, entry.colour.w * entry.alpha};
  entry.block->GetBatch().SetColour(rgba);
  entry.block->GetBatch().Recolour();
}

void CinematicScreen::Show(const Text& text) { ShowAnchored(text, kAnchorLeft); }

void CinematicScreen::ShowAnchored(const Text& text, int32_t hAnchor) {
  Delete(text.id);
  Entry entry;
  static_cast<Text&>(entry) = text;
  entry.fadeElapsed = 0.0f;
  Step(entry, 0.0f);
  if (entry.font.Get() != nullptr) {
    const float rgba[4] = {entry.colour.x, entry.colour.y, entry.colour.z, entry.colour.w * entry.alpha};
    entry.block = new UITextBlock(entry.text, entry.font.Get(), rgba, vrk::Vector3(entry.x, entry.y, 0.0f), hAnchor,
                                  kAnchorCentre, nullptr, kWrapWidth, entry.scaleX, entry.scaleY);
  }
  texts_.push_back(entry);
}

const vrk::Symbol& CinematicScreen::MessageId() {
  static const vrk::Symbol* id = new vrk::Symbol("cinematic_message");
  return *id;
}

void CinematicScreen::ShowMessage(const Message& message) {
  Text text;
  text.id = MessageId();
  text.text = message.text;
  text.font = message.font;
  text.colour = message.colour;
  text.x = kMessageX;
  text.y = kMessageY;
  text.lifeSeconds = message.seconds > 0.0f ? message.seconds : kMessageSeconds;
  ShowAnchored(text, kAnchorCentre);
}

bool CinematicScreen::Delete(const vrk::Symbol& id) {
  for (auto it = texts_.begin(); it != texts_.end(); ++it) {
    if (it->id != id) continue;
    delete it->block;
    texts_.erase(it);
    return true;
  }
  return false;
}

void CinematicScreen::Clear() {
  for (Entry& entry : texts_) delete entry.block;
  texts_.clear();
}

bool CinematicScreen::Fade(const vrk::Symbol& id, float seconds, float value) {
  Text* text = FindText(id);
  if (text == nullptr) return false;
  text->fadeFrom = text->alpha;
  text->fadeTo = value;
  text->fadeSeconds = seconds;
  text->fadeElapsed = 0.0f;
  Step(*text, 0.0f);
  Recolour(static_cast<Entry&>(*text));
  return true;
}

CinematicScreen::Text* CinematicScreen::FindText(const vrk::Symbol& id) {
  for (Entry& entry : texts_) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

const CinematicScreen::Text* CinematicScreen::Find(const vrk::Symbol& id) const {
  return const_cast<CinematicScreen*>(this)->FindText(id);
}

const UIGlyphBatch* CinematicScreen::GetGlyphs(const vrk::Symbol& id) const {
  for (const Entry& entry : texts_) {
    if (entry.id == id) return entry.block != nullptr ? &entry.block->GetBatch() : nullptr;
  }
  return nullptr;
}

void CinematicScreen::Update(float dt) {
  UIScreen::Update(dt);
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (it->lifeSeconds > 0.0f) {
      it->lifeSeconds -= dt;
      if (it->lifeSeconds <= 0.0f) {
        delete it->block;
        it = texts_.erase(it);
        continue;
      }
    }
    Step(*it, dt);
    Recolour(*it);
    ++it;
  }
}

void CinematicScreen::Draw() {
  UIScreen::Draw();
  for (const Entry& entry : texts_) {
    if (entry.block != nullptr) entry.block->GetBatch().Draw(false);
  }
}

const vrk::Symbol& CinematicScreen::TypeName() {
  static const vrk::Symbol* name = new vrk::Symbol("cinematicscreen");
  return *name;
}

UIElement* CinematicScreen::Make(void*, void*, const UIRecord&) { return new CinematicScreen; }
