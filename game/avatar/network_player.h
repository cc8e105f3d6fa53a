// The body type of a character or of the avatar. Items, carried poses and outfits keep
// per-body values in four slots: body types 0 to 3 use slots 0 to 3, KEN shares slot 3.
#pragma once
#include <cstdint>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/reflect.h"

class NetworkPlayer : public bw::Component {
 public:
  BW_COMPONENT(NetworkPlayer)
  enum class CharaType : int32_t { TSUMUGI = 0, SATOMI = 1, TAICHI = 2, SURIYUN = 3, KEN = 4 };

  CharaType charaType = CharaType::TSUMUGI;

  // The per-body slot (0..3) of this body type; other values use slot 0.
  int BodySlot() const;
  void Reflect(bw::Reflector& r) override { r.Enum("charaType", charaType); }
};

// "TSUMUGI", "SATOMI", "TAICHI", "SURIYUN", "KEN"; "" for other values.
const char* ToString(NetworkPlayer::CharaType v);
