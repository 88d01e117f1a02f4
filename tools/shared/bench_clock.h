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

// The best of `runs` times that `once` answers (seconds); negative as soon
// as one run answers negative (it failed).
template <typename Once>
double BestSeconds(int runs, Once once) {
  double best = 1e30;
  for (int r = 0; r < runs; ++r) {
    const double t = once();
    if (t < 0) return -1;
    best = std::min(best, t);
  }
  return best;
}

// The best of `runs` decodes of the stream at `path` by ffmpeg on one thread
// and without SIMD (-threads 1 -cpuflags 0), in seconds; negative when
// ffmpeg fails.
inline double BestFfmpegSeconds(const std::string& path, int runs) {
  const std::string cmd = "ffmpeg -v error -nostdin -threads 1 -cpuflags 0 -i '" + path + "' -f null -";
  return BestSeconds(runs, [&cmd] {
    const BenchClock::time_point start = BenchClock::now();
    return std::system(cmd.c_str()) == 0 ? SecondsSince(start) : -1.0;
  });
}

}  // namespace nqmvr::tools
