// Collects every message the library's diagnostics sink receives while a
// capture lives; nested captures share one text.
#pragma once
#include <string>

#include "platform/trace.h"

namespace nqmvr::test {

class DiagnosticsCapture {
 public:
  DiagnosticsCapture() {
    if (depth()++ == 0) {
      text().clear();
      platform::SetDiagnosticSinkForTesting([](const char* t) { text() += t; });
    }
  }
  ~DiagnosticsCapture() {
    if (--depth() == 0) platform::SetDiagnosticSinkForTesting(nullptr);
  }
  DiagnosticsCapture(const DiagnosticsCapture&) = delete;
  DiagnosticsCapture& operator=(const DiagnosticsCapture&) = delete;
  const std::string& Text() const { return text(); }
  void Clear() { text().clear(); }

 private:
  static std::string& text() {
    static std::string s;
    return s;
  }
  static int& depth() {
    static int d = 0;
    return d;
  }
};

}  // namespace nqmvr::test
