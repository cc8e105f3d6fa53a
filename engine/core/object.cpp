#include "engine/core/object.h"

namespace bw {
namespace {
uint64_t g_nextSerial = 1;
}

Object::Object() : token_(LifeToken::Make()), serial_(g_nextSerial++) {}

Object::~Object() {
  token_->alive = false;
  token_->Release();
}

}  // namespace bw
