// A modal alert with one, two or three choices. The same component sits on the dialog
// and on each of its buttons: a button's instance only tracks whether it is held down
// (`now`); the dialog's instance reads its buttons, and its owner polls AlertSelect()
// every frame until it answers something other than 3.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace bw {
class Text;
class InputField;
}  // namespace bw

class AlertControler : public bw::Component {
 public:
  BW_COMPONENT(AlertControler)

  enum AlertType : int32_t { ONE_SELECT = 0, TWO_SELECT = 1, THREE_SELECT = 2, NO_SELECT = 3 };
  static constexpr int32_t NO_ANSWER = 3;
  static constexpr int kButtonCount = 4;

  std::vector<bw::Ref<bw::GameObject>> selectButton;  // four buttons, each with its own AlertControler
  bw::Ref<bw::Text> msg;                             // the question
  bw::Ref<bw::InputField> inputField;                // not read
  AlertType alertType = ONE_SELECT;
  int32_t result = NO_ANSWER;
  std::vector<bw::Ref<bw::Text>> buttonText;
  bool now = false;  // this button is held down

  // 0, 1 or 2 = the choice; 3 = not answered yet. Once set it keeps its value. A button
  // pressed and let go between two polls (a quick tap, a controller's click) still counts.
  int32_t AlertSelect();
  void OnDown() {
    now = true;
    pressedSincePoll_ = true;
  }
  void OnUp() { now = false; }

  // Sets the question and the texts of buttons 1 and 2 (as the owners do).
  void SetTexts(const std::string& question, const std::string& first, const std::string& second);

  void Awake() override;
  void Start() override;
  void Reflect(bw::Reflector& r) override;
  bool OnMessage(std::string_view op, const bw::MessageArg& arg) override;

 private:
  bool Held(int i) const;
  void ShowButton(int i, bool shown);
  bool pressedSincePoll_ = false;
  // The labels' objects as the scene data names them; buttonText is made from them on Awake.
  std::vector<bw::Ref<bw::GameObject>> buttonTextObjects_;
};
