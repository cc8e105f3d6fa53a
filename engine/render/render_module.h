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
// Adds a crowd and a town to the active scene (benchmarks): `characters` toon
// characters walking about the plaza and `staticObjects` static props (trees,
// posts, benches, blocks) spread over a 400 m square.
void PopulateRenderBench(Runtime& rt, int characters, int staticObjects);

}  // namespace bw
