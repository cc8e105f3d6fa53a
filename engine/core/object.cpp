#include "engine/core/object.h"

#include <memory>
#include <vector>

namespace bw {
namespace {
uint64_t g_nextSerial = 1;

// Slabs of tokens, never given back (a token outlives its object while handles hold it). Freed
// tokens are used again last-freed first.
struct TokenSlabs {
  static constexpr size_t kPerSlab = 1024;
  std::vector<std::unique_ptr<LifeToken[]>> slabs;
  size_t used = kPerSlab;  // in the last slab
  std::vector<LifeToken*> freed;
};
TokenSlabs& Slabs() {
  static TokenSlabs* s = new TokenSlabs();  // lives as long as the process: handles in statics outlive everything
  return *s;
}
}  // namespace

LifeToken* LifeToken::Make() {
  TokenSlabs& s = Slabs();
  LifeToken* t;
  if (!s.freed.empty()) {
    t = s.freed.back();
    s.freed.pop_back();
  } else {
    if (s.used == TokenSlabs::kPerSlab) {
      s.slabs.emplace_back(new LifeToken[TokenSlabs::kPerSlab]);
      s.used = 0;
    }
    t = &s.slabs.back()[s.used++];
  }
  t->alive = true;
  t->refs = 1;
  return t;
}

void LifeToken::Free(LifeToken* t) { Slabs().freed.push_back(t); }

Object::Object() : token_(LifeToken::Make()), serial_(g_nextSerial++) {}

Object::~Object() {
  token_->alive = false;
  token_->Release();
}

}  // namespace bw
