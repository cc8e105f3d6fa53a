// Replaces a scene text by its English version on devices whose language is not Japanese.
//
// The text it changes is found when it starts: an explicit target set with SetTarget, or
// else a component on the same object that implements LocalizableText (the UI text).
#pragma once
#include <functional>
#include <string>

#include "engine/core/component.h"

// Implemented by the UI's text component.
class LocalizableText {
 public:
  virtual ~LocalizableText() = default;
  virtual void SetLocalizedText(const std::string& text) = 0;
  virtual void SetLocalizedFontSize(int size) = 0;
};

class UiTextLocalizer : public bw::Component {
  BW_COMPONENT(UiTextLocalizer)

  std::string englishText;
  int englishFontSize = 0;  // 0 = keep the font size

  struct Target {
    std::function<void(const std::string&)> setText;
    std::function<void(int)> setFontSize;
  };
  void SetTarget(Target t) { target_ = std::move(t); }

  void Start() override;
  // The Start step on its own: applies the English text when the language is not Japanese.
  // Returns whether anything was changed.
  bool Apply();
  void Reflect(bw::Reflector& r) override;

 private:
  Target target_;
};
