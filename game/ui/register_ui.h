#pragma once
namespace bw {
class Runtime;
}
// Registers the component types of the HUD and its helpers.
void RegisterUiComponents();
// Default templates "UI/DamageUI" and "UI/UpMoveText" where the content has none.
void RegisterUiResources(bw::Runtime& rt);
