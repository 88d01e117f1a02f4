// The ten exported functions. Each enters the global lock, checks the
// handle, runs one DecodeHandle operation and records its error.
#include <new>

#include "api/decode_handle.h"
#include "common/decoder_params.h"
#include "nqmvr.h"
#include "platform/global_lock.h"
#include "platform/handle_registry.h"

static_assert(sizeof(DecodedFrame) == 64, "DecodedFrame is 64 bytes on every build");

using nqmvr::DecodeHandle;
using nqmvr::DecodeResult;
using nqmvr::platform::GlobalLockGuard;

namespace {

// The caller's handle is a registry token. Accepts only tokens of live
// handles (created and not yet destroyed) whose magic holds; a destroyed
// handle is rejected without its memory being read.
DecodeHandle* CheckHandle(NQ_MVR_Handle* handle) {
  auto* h = static_cast<DecodeHandle*>(
      nqmvr::platform::LookupHandle(reinterpret_cast<nqmvr::platform::HandleToken>(handle)));
  return h && h->magic() == nqmvr::NQ_HANDLE_MAGIC ? h : nullptr;
}

template <typename Op>
int Forward(NQ_MVR_Handle* handle, Op op) {
  GlobalLockGuard lock;
  DecodeHandle* h = CheckHandle(handle);
  if (!h) return 0;
  return h->SetLastError(op(h)) ? 1 : 0;
}

}  // namespace

extern "C" {

NQ_MVR_API int NQ_MVR_CreateHandle(const unsigned char* header, uint32_t /*reserved*/,
                                   uint32_t bufferSize, NQ_MVR_Handle** handle) {
  GlobalLockGuard lock;
  if (!handle) return 0;
  DecodeHandle* h = nullptr;
  try {
    h = new (std::nothrow) DecodeHandle();
    if (!h) {
      *handle = nullptr;
      return 0;
    }
    if (h->SetLastError(h->Open(header, bufferSize))) {
      const nqmvr::platform::HandleToken token = nqmvr::platform::RegisterHandle(h);
      if (token != 0) {
        *handle = reinterpret_cast<NQ_MVR_Handle*>(token);
        return 1;
      }
    }
  } catch (...) {
  }
  delete h;
  *handle = nullptr;
  return 0;
}

NQ_MVR_API int NQ_MVR_InputData(NQ_MVR_Handle* handle, const unsigned char* data, uint32_t length) {
  return Forward(handle, [&](DecodeHandle* h) { return h->InputData(data, length); });
}

NQ_MVR_API int NQ_MVR_GetOneFrame(NQ_MVR_Handle* handle, DecodedFrame* frame) {
  return Forward(handle, [&](DecodeHandle* h) { return h->GetOneFrame(frame); });
}

NQ_MVR_API int NQ_MVR_GetLastError(NQ_MVR_Handle* handle, uint32_t* error) {
  GlobalLockGuard lock;
  if (!error) return 0;
  DecodeHandle* h = CheckHandle(handle);
  if (!h) {
    *error = NQ_MVR_ERROR_INVALID_HANDLE;
    return 0;
  }
  h->GetLastError(error);
  return 1;
}

NQ_MVR_API int NQ_MVR_SetThrowBFrameNum(NQ_MVR_Handle* handle, uint32_t count) {
  GlobalLockGuard lock;
  DecodeHandle* h = CheckHandle(handle);
  if (!h) return -1;
  uint32_t previous = 0;
  if (!h->SetLastError(h->SetThrowBFrameNum(count, &previous))) return -1;
  return int(previous);
}

NQ_MVR_API int NQ_MVR_SetSkipAudio(NQ_MVR_Handle* handle, uint32_t flag) {
  return Forward(handle, [&](DecodeHandle* h) { return h->SetSkipAudio(flag); });
}

NQ_MVR_API int NQ_MVR_SetSkipVideo(NQ_MVR_Handle* handle, uint32_t flag) {
  return Forward(handle, [&](DecodeHandle* h) { return h->SetSkipVideo(flag); });
}

NQ_MVR_API int NQ_MVR_SetSecretKey(NQ_MVR_Handle* handle, uint32_t mode, const unsigned char* key,
                                   int32_t keyBits) {
  return Forward(handle, [&](DecodeHandle* h) { return h->SetSecretKey(mode, key, keyBits); });
}

NQ_MVR_API int NQ_MVR_ClearBuffer(NQ_MVR_Handle* handle) {
  return Forward(handle, [&](DecodeHandle* h) { return h->ClearBuffer(); });
}

NQ_MVR_API int NQ_MVR_DestroyHandle(NQ_MVR_Handle* handle) {
  GlobalLockGuard lock;
  DecodeHandle* h = CheckHandle(handle);
  if (!h) return 0;
  // Not live from here on; the magic goes before the memory does.
  nqmvr::platform::UnregisterHandle(reinterpret_cast<nqmvr::platform::HandleToken>(handle));
  h->ClearMagic();
  delete h;
  return 1;
}

}  // extern "C"
