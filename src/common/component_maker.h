// The two bodies every parser and adapter factory is made of.
#pragma once
#include <memory>
#include <new>

#include "common/result.h"

namespace nqmvr {

// A new T in `out`: NQ_OK, or NQ_ERR_NO_MEMORY when allocation fails.
template <class T, class Interface>
DecodeResult MakeComponent(std::unique_ptr<Interface>& out) {
  out.reset(new (std::nothrow) T);
  return out ? NQ_OK : NQ_ERR_NO_MEMORY;
}

// A component not built yet: the handle reports its format as unsupported.
template <class Interface>
DecodeResult MakeNotBuilt(std::unique_ptr<Interface>& out) {
  out.reset();
  return NQ_ERR_UNSUPPORTED;
}

}  // namespace nqmvr
