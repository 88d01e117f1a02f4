// What the library's error numbers and refusals mean, in words.
#pragma once
#include <cstdint>
#include <string>

namespace nqmvr::decode {

// "error 6 (unsupported format or operation)".
std::string DescribeError(uint32_t error);

// Why a handle cannot be opened from this header. A failed open reports no
// error number, so the reason is read from the header itself by the
// library's opening rules; "" when the header looks acceptable.
std::string ExplainRefusedHeader(const uint8_t* header);

// Whether the header names a packet-group stream (system format 1).
bool IsGroupStreamHeader(const uint8_t* header);

// The header's forms and format codes, for messages.
std::string DescribeHeader(const uint8_t* header);

}  // namespace nqmvr::decode
