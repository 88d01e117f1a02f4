#include "messages.h"

#include <cstdio>
#include <cstring>

#include "nqmvr.h"
#include "shared/byte_order.h"

namespace nqmvr::decode {

namespace {

using tools::Le16;
using tools::Le32;

std::string Hex(uint32_t v, int digits) {
  char s[16];
  std::snprintf(s, sizeof s, "0x%0*X", digits, v);
  return s;
}

bool IsVideoFormat(uint32_t v) {
  return v == NQ_MVR_VIDEO_H264_VARIANT || v == NQ_MVR_VIDEO_H264 || v == NQ_MVR_VIDEO_MPEG4 ||
         v == NQ_MVR_VIDEO_MJPEG;
}

bool IsAudioFormat(uint32_t a) {
  switch (a) {
    case NQ_MVR_AUDIO_G711_ULAW:
    case NQ_MVR_AUDIO_G711_ALAW:
    case NQ_MVR_AUDIO_G7221_1:
    case NQ_MVR_AUDIO_G7221_2:
    case NQ_MVR_AUDIO_G7221_3:
    case NQ_MVR_AUDIO_G7221:
    case NQ_MVR_AUDIO_MPEG:
      return true;
    default:
      return false;
  }
}

std::string FirstBytes(const uint8_t* h) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += Hex(h[i], 2).substr(2);
  return s;
}

bool IsOldForm(const uint8_t* h) { return !std::memcmp(h, "4NQH", 4) || !std::memcmp(h, "4NQM", 4); }

}  // namespace

std::string DescribeError(uint32_t error) {
  const char* meaning = "unknown error";
  switch (error) {
    case NQ_MVR_ERROR_NONE: meaning = "no error"; break;
    case NQ_MVR_ERROR_BAD_ARGUMENT: meaning = "bad argument: a null or out-of-range value or record"; break;
    case NQ_MVR_ERROR_NOT_READY: meaning = "not ready: a part is missing or calls came out of order"; break;
    case NQ_MVR_ERROR_NO_MEMORY: meaning = "out of memory"; break;
    case NQ_MVR_ERROR_UNSUPPORTED: meaning = "unsupported format or operation"; break;
    case NQ_MVR_ERROR_BUFFER_FULL: meaning = "input buffer full"; break;
    case NQ_MVR_ERROR_NEED_MORE_DATA: meaning = "no complete frame buffered"; break;
    case NQ_MVR_ERROR_INVALID_HANDLE: meaning = "invalid handle"; break;
  }
  return "error " + std::to_string(error) + " (" + meaning + ")";
}

std::string DescribeHeader(const uint8_t* h) {
  if (IsOldForm(h))
    return std::string("old form '") + std::string(reinterpret_cast<const char*>(h), 4) +
           "': system format 1, video format " + Hex(h[3] == 'H' ? 1 : 3, 4) + ", audio format " +
           Hex(Le32(h + 32), 4);
  if (std::memcmp(h, "QZVR", 4) != 0) return "first bytes " + FirstBytes(h);
  return "system format " + std::to_string(Le16(h + NQ_MVR_HEADER_SYSTEM_OFFSET)) + ", video format " +
         Hex(Le16(h + NQ_MVR_HEADER_VIDEO_OFFSET), 4) + ", audio format " +
         Hex(Le16(h + NQ_MVR_HEADER_AUDIO_OFFSET), 4);
}

bool IsGroupStreamHeader(const uint8_t* h) {
  return IsOldForm(h) || (std::memcmp(h, "QZVR", 4) == 0 && Le16(h + NQ_MVR_HEADER_SYSTEM_OFFSET) == 1);
}

std::string ExplainRefusedHeader(const uint8_t* h) {
  if (IsOldForm(h)) return "";
  if (std::memcmp(h, "QZVR", 4) != 0)
    return DescribeError(NQ_MVR_ERROR_BAD_ARGUMENT) +
           ": no media-file header (it begins \"QZVR\", \"4NQH\" or \"4NQM\")";
  const uint32_t system = Le16(h + NQ_MVR_HEADER_SYSTEM_OFFSET);
  const uint32_t video = Le16(h + NQ_MVR_HEADER_VIDEO_OFFSET);
  const uint32_t audio = Le16(h + NQ_MVR_HEADER_AUDIO_OFFSET);
  if (system > NQ_MVR_SYSTEM_RTP)
    return DescribeError(NQ_MVR_ERROR_UNSUPPORTED) + ": system format " + std::to_string(system) +
           " is no container the library reads";
  if (system == NQ_MVR_SYSTEM_ELEMENTARY && video != NQ_MVR_VIDEO_H264_VARIANT &&
      video != NQ_MVR_VIDEO_H264 && video != NQ_MVR_VIDEO_MPEG4)
    return DescribeError(NQ_MVR_ERROR_UNSUPPORTED) + ": an elementary stream of video format " +
           Hex(video, 4) + " cannot be read";
  if (!IsVideoFormat(video) && !IsAudioFormat(audio))
    return DescribeError(NQ_MVR_ERROR_NOT_READY) + ": video format " + Hex(video, 4) +
           " and audio format " + Hex(audio, 4) + " name nothing the library decodes";
  return "";
}

}  // namespace nqmvr::decode
