#include "platform/handle_registry.h"

#include <deque>
#include <new>
#include <vector>

namespace nqmvr::platform {
namespace {

// A token is 32 bits on every build, so it fits a pointer of any width:
// the low kIndexBits hold the slot index + 1 (never 0), the rest the
// slot's generation.
constexpr uint32_t kIndexBits = 20;
constexpr uint32_t kMaxSlots = (1u << kIndexBits) - 1;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kMaxGeneration = (1u << (32 - kIndexBits)) - 1;

struct Slot {
  void* object = nullptr;
  uint32_t generation = 0;
};

struct Registry {
  std::vector<Slot> slots;
  // Free slots, the longest free first, so a slot's generations advance
  // as slowly as possible.
  std::deque<uint32_t> free;
};

// Built on first use so that no static constructor order matters.
Registry& Live() {
  static Registry* registry = new Registry();
  return *registry;
}

HandleToken MakeToken(uint32_t index, uint32_t generation) {
  return HandleToken((generation << kIndexBits) | (index + 1));
}

// The slot a token names when its generation is the slot's current one.
Slot* Find(HandleToken token) {
  if (token == 0 || (uint64_t(token) >> 32) != 0) return nullptr;
  const uint32_t t = uint32_t(token);
  const uint32_t index = (t & kIndexMask) - 1;
  Registry& r = Live();
  if ((t & kIndexMask) == 0 || index >= r.slots.size()) return nullptr;
  Slot& s = r.slots[index];
  if (!s.object || s.generation != t >> kIndexBits) return nullptr;
  return &s;
}

}  // namespace

HandleToken RegisterHandle(void* object) noexcept {
  if (!object) return 0;
  try {
    Registry& r = Live();
    uint32_t index;
    if (!r.free.empty()) {
      index = r.free.front();
      r.free.pop_front();
    } else {
      if (r.slots.size() >= kMaxSlots) return 0;
      r.slots.emplace_back();
      index = uint32_t(r.slots.size() - 1);
    }
    Slot& s = r.slots[index];
    s.object = object;
    return MakeToken(index, s.generation);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

void* LookupHandle(HandleToken token) noexcept {
  Slot* s = Find(token);
  return s ? s->object : nullptr;
}

void UnregisterHandle(HandleToken token) noexcept {
  Slot* s = Find(token);
  if (!s) return;
  s->object = nullptr;
  // A slot whose generations are used up is retired, never handed out
  // again, so no token can ever come back to life.
  if (s->generation == kMaxGeneration) return;
  ++s->generation;
  Registry& r = Live();
  const uint32_t index = uint32_t(s - r.slots.data());
  try {
    r.free.push_back(index);
  } catch (const std::bad_alloc&) {
    // The slot stays unused; its tokens stay dead.
  }
}

}  // namespace nqmvr::platform
