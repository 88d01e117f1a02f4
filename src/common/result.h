// The framework's internal results: what parsers, adapters and the decoding
// handle answer. The codecs keep their own result words; each adapter turns
// them into these. ErrorNumberFor is the one mapping onto the public error
// numbers of NQ_MVR_GetLastError.
#pragma once
#include <cstdint>

#include "nqmvr.h"

namespace nqmvr {

enum DecodeResult : uint32_t {
  NQ_OK = 0,
  NQ_ERR_NEED_MORE_DATA = 0x80000000u,  // no complete frame buffered; nothing decoded
  NQ_ERR_NOT_READY = 0x80000001u,       // an object missing, calls out of order, no key group yet
  NQ_ERR_BAD_ARGUMENT = 0x80000002u,    // a null or out-of-range argument or record
  NQ_ERR_TABLE = 0x80000003u,           // a transport-stream table error; never reaches an export
  NQ_ERR_NO_MEMORY = 0x80000004u,       // an allocation or a construction failed
  NQ_ERR_BUFFER_FULL = 0x80000005u,     // the parser's input buffer cannot take the bytes
  NQ_ERR_UNSUPPORTED = 0x80000006u,     // a format or operation this handle does not support
};

// The public error number a result leaves in the handle's last error;
// NQ_MVR_ERROR_NONE for the results that count as success (NQ_OK and
// NQ_ERR_TABLE), which leave the last error standing.
constexpr uint32_t ErrorNumberFor(DecodeResult result) {
  switch (result) {
    case NQ_ERR_NEED_MORE_DATA: return NQ_MVR_ERROR_NEED_MORE_DATA;
    case NQ_ERR_NOT_READY: return NQ_MVR_ERROR_NOT_READY;
    case NQ_ERR_BAD_ARGUMENT: return NQ_MVR_ERROR_BAD_ARGUMENT;
    case NQ_ERR_NO_MEMORY: return NQ_MVR_ERROR_NO_MEMORY;
    case NQ_ERR_BUFFER_FULL: return NQ_MVR_ERROR_BUFFER_FULL;
    case NQ_ERR_UNSUPPORTED: return NQ_MVR_ERROR_UNSUPPORTED;
    case NQ_OK:
    case NQ_ERR_TABLE: break;
  }
  return NQ_MVR_ERROR_NONE;
}

}  // namespace nqmvr
