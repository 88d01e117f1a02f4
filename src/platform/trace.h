// Diagnostic sinks. The library never writes to the process's standard
// output or standard error by itself; every message goes to one of these:
// - the trace sink takes the framework's validity messages ("Morvane: ...")
//   and discards them;
// - the debugger sink takes the framework's debugger messages and writes
//   them to the debugger on Windows;
// - the diagnostics sink takes the decoders' own message lines: on Windows
//   they go to the debugger, and on every platform they are appended to the
//   file the environment variable NQMVR_LOG names (read once, at the first
//   message); otherwise they are dropped.
// Tests install a capture function to see what each sink receives.
#pragma once

namespace nqmvr::platform {

using TraceSink = void (*)(const char* message);

void DebugTraceMessage(const char* message);
void DebuggerMessage(const char* message);

// One decoder message, bytes as given (no newline is added).
void DiagnosticMessage(const char* message);
// The same, formatted as by printf; texts past 511 bytes are cut.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void DiagnosticPrintf(const char* format, ...);

// Null restores the default.
void SetTraceSinkForTesting(TraceSink sink);
void SetDebuggerSinkForTesting(TraceSink sink);
void SetDiagnosticSinkForTesting(TraceSink sink);

}  // namespace nqmvr::platform
