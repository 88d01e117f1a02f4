#include "support/ffmpeg_frame_md5.h"

#include <cstdio>

#ifdef _WIN32
#define popen _popen
#define pclose _pclose
#endif

namespace nqmvr::test {

bool FfmpegFrameMd5s(const std::string& path, std::vector<std::string>* md5s) {
  md5s->clear();
  const std::string cmd =
      "ffmpeg -v error -threads 1 -i '" + path + "' -f framemd5 -pix_fmt yuv420p - | grep -v '^#'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == ' ')) l.pop_back();
    md5s->push_back(l.substr(l.find_last_of(' ') + 1));
  }
  return pclose(p) == 0;
}

}  // namespace nqmvr::test
