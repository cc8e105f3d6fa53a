/*
 * Turns button messages of the avatar editor into changes of the shown model and of the working
 * selection. OnMessage picks a handler by name; the handler reaches the model through modelChange,
 * takes its PartsConfig, and reads `parts` to learn which slot the button serves. Base slots step
 * forward by one through SelectParts or SelectMat, while option buttons such as HAIR_OP work on
 * the fixed entry opNum. Choices are kept twice, in the model's PartsConfig and in the static
 * Setting, so a new slot has to write both.
 */
#include "game/avatar/parts_change.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/render/material.h"
#include "engine/render/render_components.h"
#include "game/avatar/parts_config.h"
#include "game/core/player_data.h"

namespace {

// An index outside the list and an empty reference both count as not shown.
bool IsShown(const std::vector<bw::Ref<bw::GameObject>>& list, int32_t k) {
  if (!PartsConfig::InRange(list.size(), k)) return false;
  bw::GameObject* go = list[k].get();
  return go && go->activeSelf();
}

void SetActiveAt(const std::vector<bw::Ref<bw::GameObject>>& list, int32_t k, bool on) {
  if (!PartsConfig::InRange(list.size(), k)) return;
  if (bw::GameObject* go = list[k].get()) go->SetActive(on);
}

}  // namespace

bw::GameObject* PartsChange::model() const {
  // The reference holds a plain component, so the interface is looked up at run time; a missing
  // component and one of another kind both give null.
  auto* src = dynamic_cast<AvatarModelSource*>(modelChange.get());
  return src ? src->models() : nullptr;
}

PartsConfig* PartsChange::config() const {
  bw::GameObject* m = model();
  return m ? m->GetComponent<PartsConfig>() : nullptr;
}

// Passes the slot's current number on unchanged, because SelectParts and SelectMat add the one
// themselves.
void PartsChange::OnButton() {
  bw::GameObject* m = model();
  PartsConfig* c = config();
  if (!m || !m->activeInHierarchy() || !c) return;
  switch (parts) {
    case Parts::HAIR: SelectParts(c->hair, c->hairNum, m); break;
    case Parts::SKIN: SelectParts(c->skin, c->skinNum, m); break;
    case Parts::GRASSES: SelectParts(c->grasses, c->grassesNum, m); break;
    case Parts::SKIRT: SelectParts(c->skirt, c->skirtNum, m); break;
    case Parts::BOTTOMS: SelectParts(c->bottoms, c->bottomsNum, m); break;
    case Parts::UNIFORM:
      // Uniform objects are swapped as whole pieces, and the option uniform is hidden here because
      // SelectParts only resets its number. Without such objects the uniform is a material on the
      // body.
      if (!c->uniform.empty()) {
        SelectParts(c->uniform, c->uniformNum, m);
        PartsConfig::HideAll(c->uniform_OP);
      } else {
        SelectMat(c->uniformNum, m);
      }
      break;
    case Parts::EYE:
      if (!c->eye.empty()) {
        SelectParts(c->eye, c->eyeNum, m);
      } else {
        SelectMat(c->eyeNum, m);
      }
      break;
    case Parts::SHOES:
      SelectParts(c->shoes, c->shoesNum, m);
      PartsConfig::HideAll(c->shoes_OP);
      break;
    case Parts::PANTS: SelectMat(c->pantyNum, m); break;
    default: break;
  }
}

// `parts` selects the numbers written and `obj` the objects switched, so both must belong to the
// same slot.
void PartsChange::SelectParts(const std::vector<bw::Ref<bw::GameObject>>& obj, int32_t num, bw::GameObject* m) {
  PartsConfig* c = m ? m->GetComponent<PartsConfig>() : nullptr;
  if (!c) return;
  int32_t n = num + 1;
  // Wraps to the start: with three pieces, num 2 gives 3, which is past the end, so entry 0
  // follows. After an option piece num is 99, and 100 wraps to 0 as well in a list of up to 100
  // entries.
  if (n < 0 || static_cast<size_t>(n) >= obj.size()) n = 0;
  switch (parts) {
    case Parts::HAIR:
      c->hairNum = n;
      c->hairOP_Num = PartsConfig::NONE;
      Setting::hair = n;
      Setting::hair_OP = PartsConfig::NONE;
      PartsConfig::HideAll(c->hair_OP);
      if (auto* hc = dynamic_cast<HairColorTarget*>(hairColor.get())) {
        // The target has to be set before the colour is applied, since ApplyHairColor works on the
        // current target. For an empty list n is 0 and out of range, so the target becomes null.
        hc->SetHairTarget(PartsConfig::InRange(obj.size(), n) ? obj[n].get() : nullptr);
        hc->ApplyHairColor();
      }
      break;
    case Parts::UNIFORM:
      c->uniformOP_Num = PartsConfig::NONE;
      Setting::uniform_OP = PartsConfig::NONE;
      c->uniformNum = n;
      Setting::uniform = n;
      break;
    case Parts::SHOES:
      c->shoesNum = n;
      c->shoesOP_Num = PartsConfig::NONE;
      Setting::shoes = n;
      Setting::shoes_OP = PartsConfig::NONE;
      break;
    case Parts::EYE: c->eyeNum = Setting::eye = n; break;
    case Parts::SKIN: c->skinNum = Setting::skin = n; break;
    case Parts::GRASSES: c->grassesNum = Setting::grasses = n; break;
    case Parts::SKIRT: c->skirtNum = Setting::skirt = n; break;
    case Parts::BOTTOMS: c->bottomsNum = Setting::bottoms = n; break;
    default: break;
  }
  PartsConfig::Show(obj, n);
}

void PartsChange::SelectMat(int32_t num, bw::GameObject* m) {
  PartsConfig* c = m ? m->GetComponent<PartsConfig>() : nullptr;
  if (!c) return;
  int32_t n = num + 1;
  // Holds n by reference so that each case can wrap it against its own list.
  auto wrap = [&n](size_t size) {
    if (n < 0 || static_cast<size_t>(n) >= size) n = 0;
  };
  switch (parts) {
    case Parts::PANTS:
      wrap(c->pantyMat.size());
      c->pantyNum = Setting::panty = n;
      // An empty list still leaves n at 0, so the range check is needed before indexing; the
      // renderer then keeps its material.
      if (PartsConfig::InRange(c->pantyMat.size(), n)) PartsConfig::SetFirstMaterial(c->meshRenderPanty, c->pantyMat[n]);
      break;
    case Parts::EYE:
      wrap(c->eyeMat.size());
      c->eyeNum = Setting::eye = n;
      if (PartsConfig::InRange(c->eyeMat.size(), n)) PartsConfig::SetFirstMaterial(c->meshRenderFace, c->eyeMat[n]);
      break;
    case Parts::UNIFORM: {
      // The choices depend on the body mesh: the same uniform number picks from a different list
      // when meshNum differs.
      const PartsConfig::Materials* list = c->MaterialsOf(c->meshNum);
      if (!list || list->empty()) return;  // no materials for this body: nothing to step through
      wrap(list->size());
      c->uniformNum = Setting::uniform = n;
      if (bw::MeshRenderer* mr = PartsConfig::RendererOf(c->meshRender)) {
        // Repeats the chosen material over the existing slots, so a renderer with three slots gets
        // it three times, and one with none gets a single slot.
        size_t slots = std::max<size_t>(1, mr->sharedMaterials().size());
        mr->SetSharedMaterials(PartsConfig::Materials(slots, (*list)[n]));
      }
      break;
    }
    default: break;
  }
}

void PartsChange::OnButtonOP() {
  bw::GameObject* m = model();
  PartsConfig* c = config();
  if (!m || !m->activeInHierarchy() || !c) return;
  const int32_t k = opNum;
  switch (parts) {
    case Parts::HAIR_OP:
      c->hairNum = PartsConfig::NONE;
      c->hairOP_Num = k;
      Setting::hair = PartsConfig::NONE;
      Setting::hair_OP = k;
      // Both lists are hidden before entry k goes on; the other way round, HideAll would switch
      // the chosen piece off again.
      PartsConfig::HideAll(c->hair);
      PartsConfig::HideAll(c->hair_OP);
      SetActiveAt(c->hair_OP, k, true);
      if (auto* hc = dynamic_cast<HairColorTarget*>(hairColor.get()))
        hc->SetHairTarget(PartsConfig::InRange(c->hair_OP.size(), k) ? c->hair_OP[k].get() : nullptr);
      break;
    case Parts::OPTION:
      // Visibility decides the direction of the toggle. With 2 and 5 worn, pressing 5 leaves {2},
      // and pressing it again gives {2, 5}.
      if (IsShown(c->option, k)) {
        SetActiveAt(c->option, k, false);
        std::erase(c->optionNum, k);
      } else if (PartsConfig::InRange(c->option.size(), k)) {
        SetActiveAt(c->option, k, true);
        c->optionNum.push_back(k);
      }
      Setting::option = c->optionNum;
      break;
    case Parts::UNIFORM_OP:
      c->uniformNum = PartsConfig::NONE;
      c->uniformOP_Num = k;
      Setting::uniform = PartsConfig::NONE;
      Setting::uniform_OP = k;
      PartsConfig::HideAll(c->uniform);
      PartsConfig::HideAll(c->uniform_OP);
      SetActiveAt(c->uniform_OP, k, true);
      break;
    case Parts::SHOES_OP:
      c->shoesNum = PartsConfig::NONE;
      c->shoesOP_Num = k;
      Setting::shoes = PartsConfig::NONE;
      Setting::shoes_OP = k;
      PartsConfig::HideAll(c->shoes);
      PartsConfig::HideAll(c->shoes_OP);
      SetActiveAt(c->shoes_OP, k, true);
      break;
    case Parts::HAT_OP:
      // Pressing the worn hat takes it off and records NONE. With hat 1 on, opNum 2 shows and
      // records 2, and the loop below hides hat 1.
      if (IsShown(c->hat_OP, k)) {
        SetActiveAt(c->hat_OP, k, false);
        c->hatOP_Num = Setting::hat_OP = PartsConfig::NONE;
      } else if (PartsConfig::InRange(c->hat_OP.size(), k)) {
        SetActiveAt(c->hat_OP, k, true);
        c->hatOP_Num = Setting::hat_OP = k;
      }
      for (size_t i = 0; i < c->hat_OP.size(); ++i)
        if (static_cast<int32_t>(i) != k) SetActiveAt(c->hat_OP, static_cast<int32_t>(i), false);
      break;
    case Parts::FACE:
      // Setting holds the leading value: 0 becomes 1 and anything else becomes 0, then the
      // PartsConfig copies it.
      Setting::face = Setting::face == 0 ? 1 : 0;
      c->faceNum = Setting::face;
      c->SetFace(Setting::face == 1);
      break;
    default: break;
  }
}

void PartsChange::OnButtonTsumugiOp() {
  PartsConfig* c = config();
  if (!c) return;
  const int32_t k = opNum;
  // The two lists run in parallel, mesh k with material k, so k must exist in both before anything
  // changes.
  if (!PartsConfig::InRange(c->mesh_OP.size(), k) || !PartsConfig::InRange(c->matList_OP.size(), k)) return;
  c->SetBody(c->mesh_OP[k], c->matList_OP[k]);
  Setting::mesh_OP = k;
  c->meshOP_Num = k;
  if (auto* src = dynamic_cast<AvatarModelSource*>(modelChange.get())) src->SetUniformButtonInteractable(false);
  c->SetSkirtLong(static_cast<float>(Setting::skirtLong));
}

void PartsChange::OnSkirtLong() {
  // Flips between 1 and 2, with other values going to 1. The setting changes even when there is no
  // model to scale.
  Setting::skirtLong = Setting::skirtLong == 1 ? 2 : 1;
  if (PartsConfig* c = config()) {
    c->skirtLongNum = Setting::skirtLong;
    c->SetSkirtLong(static_cast<float>(Setting::skirtLong));
  }
}

bool PartsChange::OnMessage(std::string_view op, const bw::MessageArg&) {
  if (op == "OnButton") OnButton();
  else if (op == "OnButtonOP") OnButtonOP();
  else if (op == "OnButtonTsumugiOp") OnButtonTsumugiOp();
  else if (op == "OnSkirtLong") OnSkirtLong();
  else return false;
  return true;
}

void PartsChange::Reflect(bw::Reflector& r) {
  r.Enum("parts", parts);
  r.Field("opNum", opNum);
  r.ComponentRef("modelChange", modelChange, "ModelChange");
  r.ComponentRef("hairColor", hairColor, "ColorChange");
}
