/*
 * One component type plays two parts: on the alert it holds the choices and the result, on each
 * button it holds that button's press state. AlertSelect on the alert reads the buttons through
 * selectButton and turns a press into an answer. Start picks the visible buttons from alertType,
 * so the type has to be set before Start runs.
 */
#include "game/ui/alert_controler.h"

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/ui/ui.h"

// An index out of range, an empty slot or a button without this component reads as not pressed.
bool AlertControler::Held(int i) const {
  if (i < 0 || static_cast<size_t>(i) >= selectButton.size() || !selectButton[i]) return false;
  auto* b = selectButton[i]->GetComponent<AlertControler>();
  return b && (b->now || b->pressedSincePoll_);
}

void AlertControler::Awake() {
  if (buttonTextObjects_.empty()) return;
  buttonText.clear();
  // Missing labels are kept as null entries, so that an index still means the same button.
  for (auto& g : buttonTextObjects_) buttonText.emplace_back(g ? g->GetComponent<bw::Text>() : nullptr);
}

void AlertControler::ShowButton(int i, bool shown) {
  if (i < 0 || static_cast<size_t>(i) >= selectButton.size() || !selectButton[i]) return;
  selectButton[i]->SetActive(shown);
}

void AlertControler::Start() {
  switch (alertType) {
    case ONE_SELECT:
      ShowButton(0, true);
      ShowButton(1, false);
      ShowButton(2, false);
      break;
    case TWO_SELECT:
      ShowButton(1, true);
      ShowButton(2, true);
      ShowButton(0, false);
      break;
    case THREE_SELECT:
      ShowButton(1, true);
      ShowButton(2, true);
      ShowButton(3, true);
      ShowButton(0, false);
      break;
    case NO_SELECT:
      break;
  }
}

int32_t AlertControler::AlertSelect() {
  switch (alertType) {
    case THREE_SELECT:
      if (Held(1)) result = 0;
      else if (Held(2)) result = 1;
      else if (Held(3)) result = 2;
      break;
    case TWO_SELECT:
      // With several choices the answer is the slot less one: slot 1 gives 0, slot 2 gives 1. If
      // both are pressed, the lower slot wins.
      if (Held(1)) result = 0;
      else if (Held(2)) result = 1;
      break;
    case ONE_SELECT:
      if (Held(0)) result = 1;
      break;
    case NO_SELECT:
      break;
  }
  // Clears the mark on each button, including those that lost or are hidden, so it counts for one
  // poll. The result itself stays until the caller resets it.
  for (auto& b : selectButton)
    if (auto* c = b ? b->GetComponent<AlertControler>() : nullptr) c->pressedSincePoll_ = false;
  return result;
}

// Fills slots 1 and 2, the pair that TWO_SELECT shows; the lone button in slot 0 keeps its label.
void AlertControler::SetTexts(const std::string& question, const std::string& first, const std::string& second) {
  if (msg) msg->text = question;
  if (buttonText.size() > 1 && buttonText[1]) buttonText[1]->text = first;
  if (buttonText.size() > 2 && buttonText[2]) buttonText[2]->text = second;
}

bool AlertControler::OnMessage(std::string_view op, const bw::MessageArg&) {
  if (op == "OnDown") OnDown();
  else if (op == "OnUp") OnUp();
  else return false;
  return true;
}

void AlertControler::Reflect(bw::Reflector& r) {
  r.Field("selectButton", selectButton);
  r.Field("msg", msg);
  r.Field("inputField", inputField);
  r.Enum("alertType", alertType);
  r.Field("result", result);
  // The labels go through objects kept in this component: the loader may fill references
  // after Reflect returns. Awake turns them into buttonText.
  if (!buttonText.empty()) {
    buttonTextObjects_.clear();
    for (auto& t : buttonText) buttonTextObjects_.emplace_back(t ? t->gameObject() : nullptr);
  }
  r.Field("buttonText", buttonTextObjects_);
  r.Field("now", now);
}
