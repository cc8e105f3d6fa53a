/*
 * Swaps a text to English once, at start. An explicit target and a text component on the same
 * object both go through the same pair of callbacks.
 */
#include "game/core/ui_text_localizer.h"

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "game/core/text_localizer.h"

void UiTextLocalizer::Start() { Apply(); }

bool UiTextLocalizer::Apply() {
  if (TextLocalizer::IsJapanese()) return false;
  // Works on a copy, so callbacks holding the found component's raw pointer are not kept in
  // target_.
  Target t = target_;
  if (!t.setText) {
    if (auto* text = gameObject() ? gameObject()->GetComponent<LocalizableText>() : nullptr) {
      t.setText = [text](const std::string& s) { text->SetLocalizedText(s); };
      t.setFontSize = [text](int size) { text->SetLocalizedFontSize(size); };
    }
  }
  if (!t.setText) return false;
  t.setText(englishText);
  if (englishFontSize != 0 && t.setFontSize) t.setFontSize(englishFontSize);
  return true;
}

void UiTextLocalizer::Reflect(bw::Reflector& r) {
  r.Field("englishText", englishText);
  r.Field("englishFontSize", englishFontSize);
}
