// Threshold tables of the deblocking filter.
#include "codec/h264v/deblock_tables.h"
#include "codec/shared/h264_deblock_tables.h"

namespace nqmvr::h264v {
namespace {

using h264k::kAlpha52;
using h264k::kBeta52;
using h264k::kTc052;
using h264k::kChromaQp52;

constexpr uint8_t kAlpha40[40] = {0,   0,   0,   0,   0,   0,   0,   0,   4,   4,   5,   6,  7,  9,
                                  10,  12,  14,  17,  20,  24,  28,  33,  39,  46,  55,  65, 76, 90,
                                  106, 126, 148, 175, 207, 245, 255, 255, 255, 255, 255, 255};
constexpr uint8_t kBeta40[40] = {0,  0,  0,  0,  0,  0,  0,  0,  3,  3,  3,  4,  4,  4,
                                 6,  6,  7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12,
                                 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18};
constexpr uint8_t kChromaQp40[40] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                     14, 15, 16, 17, 17, 18, 19, 20, 20, 21, 22, 22, 23, 23,
                                     24, 24, 25, 25, 26, 26, 26, 27, 27, 27, 28, 28};

}  // namespace

// The older scale's tc0 rows are those of the 0..51 table twelve rows on.
const DeblockTables kDeblockTables40 = {40, kAlpha40, kBeta40, kTc052 + 12, kChromaQp40};
const DeblockTables kDeblockTables52 = {52, kAlpha52, kBeta52, kTc052, kChromaQp52};

}  // namespace nqmvr::h264v
