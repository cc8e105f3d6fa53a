/*
 * Hands each core component type to the engine's registry, one template call per type; nothing is
 * registered until RegisterCoreComponents is called.
 */
#include "game/core/register_core.h"

#include "engine/core/registry.h"
#include "game/core/ordered_update.h"
#include "game/core/sound.h"
#include "game/core/ui_text_localizer.h"

void RegisterCoreComponents() {
  bw::ComponentRegistry::Register<OrderedUpdatePreCallback>();
  bw::ComponentRegistry::Register<OrderedUpdatePostCallback>();
  bw::ComponentRegistry::Register<SoundManager>();
  bw::ComponentRegistry::Register<SoundHandler>();
  bw::ComponentRegistry::Register<UiTextLocalizer>();
}
