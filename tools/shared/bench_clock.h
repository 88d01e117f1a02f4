// Timing for the decoder benches: the steady clock, and the reference
// decoder's time on the same stream.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

namespace nqmvr::tools {

using BenchClock = std::chrono::steady_clock;

inline double SecondsSince(BenchClock::time_point from) {
  return std::chrono::duration<double>(BenchClock::now() - from).count();
}

// The best of `runs` decodes of the stream at `path` by ffmpeg on one thread
// and without SIMD (-threads 1 -cpuflags 0), in seconds; negative when
// ffmpeg fails.
inline double BestFfmpegSeconds(const std::string& path, int runs) {
  const std::string cmd = "ffmpeg -v error -nostdin -threads 1 -cpuflags 0 -i '" + path + "' -f null -";
  double best = 1e30;
  for (int r = 0; r < runs; ++r) {
    const BenchClock::time_point start = BenchClock::now();
    if (std::system(cmd.c_str()) != 0) return -1;
    best = std::min(best, SecondsSince(start));
  }
  return best;
}

}  // namespace nqmvr::tools
