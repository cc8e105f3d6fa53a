// The render module's entry points for the app.
#pragma once

namespace bw {

class Runtime;

// Per-frame preparation (the sun lookup, particle bookkeeping) as a System of `rt`;
// removed when the runtime is destroyed.
void InstallRender(Runtime& rt);
// Camera, MeshFilter, MeshRenderer, Light, LineRenderer, Decal, ParticleSystem.
void RegisterRenderComponents();
// The "RenderTest" scene: lit, shadowed and outlined shapes on a ground plane under
// a sky, with falling blossoms, a beam and decals.
void RegisterRenderTestScene(Runtime& rt);

}  // namespace bw
