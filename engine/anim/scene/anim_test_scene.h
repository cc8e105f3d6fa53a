// "AnimTest": characters of the five body types walk, sit, talk, dance and fall as ragdolls.
// Lives in its own library (bw_anim_scene) so that bw_anim needs no renderer.
#pragma once

namespace bw {

class Runtime;

void RegisterAnimTestScene(Runtime& rt);

}  // namespace bw
