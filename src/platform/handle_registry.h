// The live handles. A caller's handle is an opaque token, not the address
// of the object: the index of a registry slot with that slot's generation
// count. Destroying a handle frees its slot and advances the generation, so
// the token of a destroyed handle never names a live object again, whatever
// is created since (also at the same address). The handle check asks here
// first, so the memory of a destroyed handle is never read. Callers hold
// the global lock.
#pragma once
#include <cstdint>

namespace nqmvr::platform {

using HandleToken = uintptr_t;

// A new token for `object` (never 0), or 0 when no slot can be had.
HandleToken RegisterHandle(void* object) noexcept;
// The object a live token stands for; null for 0, a destroyed or a made-up
// token.
void* LookupHandle(HandleToken token) noexcept;
// Ends the token's life; unknown tokens are ignored.
void UnregisterHandle(HandleToken token) noexcept;

}  // namespace nqmvr::platform
