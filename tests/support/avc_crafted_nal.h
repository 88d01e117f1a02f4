// Crafted H.264 NAL units for the constrained decoder's tests: a bit writer's
// bytes behind a four-byte start code, and the one PPS form the crafted
// streams use.
#pragma once
#include <cstdint>
#include <vector>

#include "support/h264v_jm20_writer.h"

namespace nqmvr::test {

// Appends the start code, the NAL header byte and the writer's bytes.
inline void AppendAvcNal(std::vector<uint8_t>& out, uint8_t header, const Jm20BitWriter& w) {
  out.insert(out.end(), {0, 0, 0, 1, header});
  const std::vector<uint8_t> b = w.Bytes();
  out.insert(out.end(), b.begin(), b.end());
}

// A PPS of id 0 on SPS 0: CAVLC, one reference per list, QP 26, no
// deblocking syntax, `sliceGroupsMinus1` as given.
inline void AppendAvcPps(std::vector<uint8_t>& out, uint32_t sliceGroupsMinus1 = 0) {
  Jm20BitWriter pps;
  pps.Ue(0);
  pps.Ue(0);
  pps.Put(0, 2);
  pps.Ue(sliceGroupsMinus1);
  pps.Ue(0);
  pps.Ue(0);
  pps.Put(0, 3);
  pps.Se(0);
  pps.Se(0);
  pps.Se(0);
  pps.Put(0, 1);  // no deblocking syntax
  pps.Put(1, 8);
  AppendAvcNal(out, 0x68, pps);
}

}  // namespace nqmvr::test
