#include "platform/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/debugger_output.h"

namespace nqmvr::platform {
namespace {
TraceSink g_trace = nullptr;
TraceSink g_debugger = nullptr;
TraceSink g_diagnostic = nullptr;

// NQMVR_LOG is looked at once; the language makes the first look
// thread-safe.
bool LogToStderr() {
  static const bool enabled = [] {
    const char* v = std::getenv("NQMVR_LOG");
    return v != nullptr && *v != '\0';
  }();
  return enabled;
}
}  // namespace

void DebugTraceMessage(const char* message) {
  if (g_trace) g_trace(message);
}

void DebuggerMessage(const char* message) {
  if (g_debugger)
    g_debugger(message);
  else
    WriteToDebugger(message);
}

void DiagnosticMessage(const char* message) {
  if (!message) return;
  if (g_diagnostic) {
    g_diagnostic(message);
    return;
  }
  WriteToDebugger(message);
  if (LogToStderr()) {
    std::fputs(message, stderr);
    std::fflush(stderr);
  }
}

void DiagnosticPrintf(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  DiagnosticMessage(text);
}

void SetTraceSinkForTesting(TraceSink sink) { g_trace = sink; }
void SetDebuggerSinkForTesting(TraceSink sink) { g_debugger = sink; }
void SetDiagnosticSinkForTesting(TraceSink sink) { g_diagnostic = sink; }

}  // namespace nqmvr::platform
