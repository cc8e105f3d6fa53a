/*
 * Maps a body type to its slot and to its name; the returns after the switches catch numbers
 * outside the enumerators, which an enum based on int32_t can still hold.
 */
#include "game/avatar/network_player.h"

int NetworkPlayer::BodySlot() const {
  switch (charaType) {
    case CharaType::TSUMUGI: return 0;
    case CharaType::SATOMI: return 1;
    case CharaType::TAICHI: return 2;
    case CharaType::SURIYUN:
    case CharaType::KEN: return 3;
  }
  return 0;
}

const char* ToString(NetworkPlayer::CharaType v) {
  switch (v) {
    case NetworkPlayer::CharaType::TSUMUGI: return "TSUMUGI";
    case NetworkPlayer::CharaType::SATOMI: return "SATOMI";
    case NetworkPlayer::CharaType::TAICHI: return "TAICHI";
    case NetworkPlayer::CharaType::SURIYUN: return "SURIYUN";
    case NetworkPlayer::CharaType::KEN: return "KEN";
  }
  return "";
}
