#include "engine/core/object.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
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
  t->inPlace = false;
  t->refs = 1;
  return t;
}

namespace {

// The front of a block made by Object's operator new: the token, then what the block was taken
// as, to give it back when the token's last holder lets go (possibly long after the object).
struct Head {
  LifeToken token;
  uint32_t size;
  uint32_t align;
};

// Room for the head, keeping the object after it aligned as asked.
size_t HeadRoom(size_t align) { return std::max(align, alignof(std::max_align_t)); }
static_assert(sizeof(Head) <= alignof(std::max_align_t));

// The block made last on this thread, until the object's constructor takes its token. Only an
// object constructed inside that block takes it: one made elsewhere meanwhile (on the stack, or by
// a constructor's argument) gets a token of its own.
struct Made {
  char* begin = nullptr;
  char* end = nullptr;
  LifeToken* token = nullptr;
};
thread_local Made t_made;

void* MakeBlock(size_t n, size_t align) {
  const size_t room = HeadRoom(align);
  char* block = static_cast<char*>(slabs::Take(n + room, align));
  Head* h = new (block) Head{};
  h->token.inPlace = 1;  // alive, held once: by the block itself until operator delete
  h->size = static_cast<uint32_t>(n + room);
  h->align = static_cast<uint32_t>(align);
  t_made = Made{block + room, block + room + n, &h->token};
  return block + room;
}

void DropBlock(void* p, size_t align) {
  if (t_made.begin == p) t_made = Made{};  // its constructor threw before it took the token
  auto* h = reinterpret_cast<Head*>(static_cast<char*>(p) - HeadRoom(align));
  h->token.Release();  // the block's own hold; handles to the object may keep the block a while
}

LifeToken* TokenFor(const void* self) {
  const char* at = static_cast<const char*>(self);
  if (t_made.token && at >= t_made.begin && at < t_made.end) {
    LifeToken* t = t_made.token;
    t_made = Made{};
    return t;
  }
  return LifeToken::Make();
}

}  // namespace

void LifeToken::Free(LifeToken* t) {
  if (t->inPlace) {
    auto* h = reinterpret_cast<Head*>(t);
    slabs::Give(h, h->size, h->align);
    return;
  }
  Slabs().freed.push_back(t);
}

void* Object::operator new(std::size_t n) { return MakeBlock(n, alignof(std::max_align_t)); }
void* Object::operator new(std::size_t n, std::align_val_t a) { return MakeBlock(n, static_cast<size_t>(a)); }
void Object::operator delete(void* p, std::size_t) { DropBlock(p, alignof(std::max_align_t)); }
void Object::operator delete(void* p, std::size_t, std::align_val_t a) { DropBlock(p, static_cast<size_t>(a)); }

Object::Object() : token_(TokenFor(this)), serial_(g_nextSerial++) {}

Object::~Object() {
  token_->alive = false;
  // A token in front of the object goes with its block (operator delete); one of its own is let go here.
  if (!token_->inPlace) token_->Release();
}

}  // namespace bw
