#include "codec/h264v/h264v_log.h"

#include <cstdarg>
#include <cstdio>

#include "platform/trace.h"

namespace nqmvr::h264v {

void H264_printf(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  platform::DiagnosticMessage(text);
}

void SetMessageSinkForTesting(MessageSink sink) { platform::SetDiagnosticSinkForTesting(sink); }

}  // namespace nqmvr::h264v
