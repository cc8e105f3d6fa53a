// A part button of the avatar editor ("AvatarMake"): steps through the alternatives of
// one slot of the shown model, or chooses an option piece, and records the choice in
// the working avatar (Setting).
#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"

class PartsConfig;

// What a part button needs of the editor's model controller.
class AvatarModelSource {
 public:
  virtual ~AvatarModelSource() = default;
  // The model the buttons edit (its PartsConfig is used); null when none.
  virtual bw::GameObject* models() const = 0;
  // The model's uniform button (made non-interactive when an option body is worn).
  virtual void SetUniformButtonInteractable(bool on) = 0;
};

// What a part button needs of the editor's hair colour editor.
class HairColorTarget {
 public:
  virtual ~HairColorTarget() = default;
  // The piece the colour editor tints.
  virtual void SetHairTarget(bw::GameObject* piece) = 0;
  // Apply the editor's current colour to its target.
  virtual void ApplyHairColor() = 0;
};

class PartsChange : public bw::Component {
 public:
  BW_COMPONENT(PartsChange)
  enum class Parts : int32_t {
    HAIR = 0,
    PANTS = 1,
    UNIFORM = 2,
    EYE = 3,
    SHOES = 4,
    SKIN = 5,
    HAIR_OP = 6,
    OPTION = 7,
    GRASSES = 8,
    SKIRT = 9,
    UNIFORM_OP = 10,
    SHOES_OP = 11,
    BOTTOMS = 12,
    HAT_OP = 13,
    TSUMUGI_OPTION = 14,
    FACE = 15,
  };

  Parts parts = Parts::HAIR;
  int32_t opNum = 0;
  // The model controller (a component implementing AvatarModelSource).
  bw::Ref<bw::Component> modelChange;
  // The hair colour editor (a component implementing HairColorTarget).
  bw::Ref<bw::Component> hairColor;

  void OnButton();
  void OnButtonOP();
  void OnButtonTsumugiOp();
  void OnSkirtLong();
  void SelectParts(const std::vector<bw::Ref<bw::GameObject>>& obj, int32_t num, bw::GameObject* model);
  void SelectMat(int32_t num, bw::GameObject* model);

  // The model edited and its parts configuration (null when not shown / missing).
  bw::GameObject* model() const;
  PartsConfig* config() const;
  bool OnMessage(std::string_view op, const bw::MessageArg& arg) override;
  void Reflect(bw::Reflector& r) override;
};
