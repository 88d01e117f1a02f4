// ffmpeg's decode of a video file as one MD5 per frame (yuv420p: Y, Cb, Cr),
// the oracle the fixtures' .md5 files hold.
#pragma once
#include <string>
#include <vector>

namespace nqmvr::test {

// The MD5s in display order; false when ffmpeg fails (or cannot be run).
bool FfmpegFrameMd5s(const std::string& path, std::vector<std::string>* md5s);

}  // namespace nqmvr::test
