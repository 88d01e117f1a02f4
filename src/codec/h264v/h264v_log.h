// The decoder's diagnostic lines. Every message goes to the library's
// diagnostics sink (platform/trace.h) through H264_printf, with its bytes
// exactly as given (the Chinese texts in the GBK code page).
#pragma once
#include "platform/trace.h"

namespace nqmvr::h264v {

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void H264_printf(const char* format, ...);

// Texts in GBK, as bytes.
#define H264V_MSG_FIELD_FLAG "ERROR! \xb3\xa1\xb1\xe0\xc2\xeb\xb1\xea\xd6\xbe\xb4\xed\xce\xf3"
#define H264V_MSG_GROUP_MODE "error! video group mode %x \xb2\xbb\xd6\xa7\xb3\xd6!\n"
#define H264V_MSG_BAD_I16_MODE \
  "\xb4\xed\xce\xf3\xb5\xc4intra16x16\xd4\xa4\xb2\xe2\xc4\xa3\xca\xbd\xa3\xba%d\n"
#define H264V_MSG_BAD_I4_MODE \
  "\xb4\xed\xce\xf3\xb5\xc4intra4x4\xd4\xa4\xb2\xe2\xc4\xa3\xca\xbd\xa3\xba%d\n"

// Test hook: with a sink set, each formatted message goes to it instead of
// the diagnostics sink's default. Null restores the default.
using MessageSink = platform::TraceSink;
void SetMessageSinkForTesting(MessageSink sink);

}  // namespace nqmvr::h264v
