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

// NQMVR_LOG names a file the messages are appended to. It is looked at
// once (the language makes the first look thread-safe); the file stays open
// for the life of the process, and a name that cannot be opened drops the
// messages as if none were given.
std::FILE* LogFile() {
  static std::FILE* const file = []() -> std::FILE* {
    const char* name = std::getenv("NQMVR_LOG");
    if (name == nullptr || *name == '\0') return nullptr;
    return std::fopen(name, "ab");  // bytes as given: no newline translation
  }();
  return file;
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
  if (std::FILE* log = LogFile()) {
    std::fputs(message, log);
    std::fflush(log);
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
