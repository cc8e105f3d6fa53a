/*
 * Registers the HUD's component types with the component registry, and passes the runtime on to
 * the floating text module, which adds its templates where none exist yet.
 */
#include "game/ui/register_ui.h"

#include "engine/core/registry.h"
#include "game/ui/alert_controler.h"
#include "game/ui/operation_name.h"
#include "game/ui/ui_manager.h"
#include "game/ui/up_move_text.h"

void RegisterUiComponents() {
  bw::ComponentRegistry::Register<UIManager>();
  bw::ComponentRegistry::Register<DamageUI>();
  bw::ComponentRegistry::Register<UpMoveText>();
  bw::ComponentRegistry::Register<OperationName>();
  bw::ComponentRegistry::Register<AlertControler>();
}

void RegisterUiResources(bw::Runtime& rt) { RegisterFloatingTextResources(rt); }
