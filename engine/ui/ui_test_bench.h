// Adds the UI to the renderer's "RenderTest" bench scene: name plates and speech lines
// above its characters and a panel with Japanese and English text.
#pragma once

namespace bw {
class Runtime;
void AddUiToRenderTestScene(Runtime& rt);
}  // namespace bw
