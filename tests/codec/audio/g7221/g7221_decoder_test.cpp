// G.722.1 decoder: bit-exact against the standard's fixed-point decoder on
// the reference vectors, creation, the call contract, and malformed frames.
#include "codec/audio/g7221/g7221_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/audio/g7221/g7221_imlt.h"
#include "codec/audio/g7221/g7221_tables.h"
#include "common/cpu_level.h"
#include "g7221_vectors.h"

namespace nqmvr {
namespace {

using test::kG7221Vectors;

struct StateDeleter {
  void operator()(G7221DecState* s) const { G7221_Destroy(s); }
};
using StatePtr = std::unique_ptr<G7221DecState, StateDeleter>;

std::vector<int16_t> DecodeAll(int32_t bitRate, const std::vector<uint8_t>& stream,
                               G7221ImltFn* formUsed = nullptr) {
  StatePtr state(G7221_Create(bitRate));
  if (!state) return {};
  if (formUsed) *formUsed = state->routines->G7221_imlt;
  size_t callBytes = size_t(4) * state->wordsPerFrame;
  std::vector<int16_t> out;
  for (size_t pos = 0; pos + callBytes <= stream.size(); pos += callBytes) {
    // Each call gets exactly its own bytes, so a read past them is caught.
    std::vector<uint8_t> call(stream.begin() + pos, stream.begin() + pos + callBytes);
    int16_t pcm[G7221_SAMPLES_PER_CALL];
    EXPECT_EQ(G7221_Decode(state.get(), call.data(), pcm), 1);
    out.insert(out.end(), pcm, pcm + G7221_SAMPLES_PER_CALL);
  }
  return out;
}

size_t FirstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; i++)
    if (a[i] != b[i]) return i;
  return a.size() == b.size() ? SIZE_MAX : n;
}

// Each form of the inverse MLT, as chosen from the processor's features.
struct Form {
  const char* name;
  int32_t features;
  G7221ImltFn imlt;
};
const Form kForms[] = {
    {"portable", 0, G7221_imlt_portable},
#ifdef NQMVR_G7221_PACKED
    {"packed", int32_t(CPU_FEATURE_MMX | CPU_FEATURE_SSE), G7221_imlt_sse},
#endif
};

TEST(G7221Decoder, ReferenceVectorsMatchEverySample) {
  struct RestoreFeatures {
    ~RestoreFeatures() { ForceCpuFeatures(-1); }
  } restore;
  for (const auto& form : kForms) {
    SCOPED_TRACE(form.name);
    ForceCpuFeatures(form.features);
    for (const auto& v : kG7221Vectors) {
      SCOPED_TRACE(v.name);
      auto stream = test::ReadWholeFile(test::G7221VectorPath(v.name, ".g7221"));
      auto expected = test::LittleEndianSamples(test::ReadWholeFile(test::G7221VectorPath(v.name, ".pcm")));
      ASSERT_FALSE(stream.empty());
      ASSERT_FALSE(expected.empty());
      G7221ImltFn used = nullptr;
      auto decoded = DecodeAll(v.bitRate, stream, &used);
      EXPECT_EQ(used, form.imlt);
      EXPECT_EQ(FirstDifference(decoded, expected), SIZE_MAX) << "first differing sample";
    }
  }
}

// Every creation takes the table of the features of the moment: the packed
// form exactly when SSE is present, whatever the other features say; a state
// keeps its form when the features change later.
TEST(G7221Decoder, CreationChoosesTheFormBySseAlone) {
  struct RestoreFeatures {
    ~RestoreFeatures() { ForceCpuFeatures(-1); }
  } restore;
  struct Case {
    uint32_t features;
    bool packed;
  } cases[] = {{0, false},
               {CPU_FEATURE_MMX, false},
               {CPU_FEATURE_SSE2, false},
               {CPU_FEATURE_MMX | CPU_FEATURE_SSE2, false},
               {CPU_FEATURE_SSE, true},
               {CPU_FEATURE_MMX | CPU_FEATURE_SSE, true},
               {CPU_FEATURE_MMX | CPU_FEATURE_SSE | CPU_FEATURE_SSE2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.features);
    ForceCpuFeatures(int32_t(c.features));
    StatePtr s(G7221_Create(16000));
    ASSERT_TRUE(s);
#ifdef NQMVR_G7221_PACKED
    const G7221ImltFn want = c.packed ? G7221_imlt_sse : G7221_imlt_portable;
#else
    const G7221ImltFn want = G7221_imlt_portable;
#endif
    EXPECT_EQ(s->routines->G7221_imlt, want);
    EXPECT_EQ(G7221_Create(48000), nullptr);
    ForceCpuFeatures(int32_t(~c.features & CPU_FEATURES_ALL));
    StatePtr other(G7221_Create(16000));
    ASSERT_TRUE(other);
    EXPECT_EQ(s->routines->G7221_imlt, want);
  }
}

TEST(G7221Decoder, CreateAcceptsOnlyTheThreeRates) {
  struct Case {
    int32_t rate;
    bool ok;
    int16_t bits, words;
  } cases[] = {{16000, true, 320, 20}, {24000, true, 480, 30}, {32000, true, 640, 40},
               {48000, false, 0, 0},   {0, false, 0, 0},       {-16000, false, 0, 0},
               {8000, false, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    StatePtr s(G7221_Create(c.rate));
    ASSERT_EQ(s != nullptr, c.ok);
    if (!s) continue;
    EXPECT_EQ(s->bitsPerFrame, c.bits);
    EXPECT_EQ(s->wordsPerFrame, c.words);
    EXPECT_EQ(s->oldMagShift, 0);
    for (int16_t seed : s->randomSeeds) EXPECT_EQ(seed, 1);
    for (int16_t v : s->oldSamples) EXPECT_EQ(v, 0);
  }
}

TEST(G7221Decoder, NullStateIsRefusedAndOutputUntouched) {
  uint8_t in[160] = {};
  int16_t out[G7221_SAMPLES_PER_CALL];
  std::fill(std::begin(out), std::end(out), int16_t(0x1234));
  EXPECT_EQ(G7221_Decode(nullptr, in, out), 0);
  for (int16_t v : out) EXPECT_EQ(v, 0x1234);
  G7221_Destroy(nullptr);
}

// Bytes that decode without fault at every rate; every sample has its two
// low bits clear.
void ExpectCleanDecode(const std::vector<uint8_t>& bytes) {
  for (int32_t rate : {16000, 24000, 32000}) {
    SCOPED_TRACE(rate);
    StatePtr s(G7221_Create(rate));
    size_t callBytes = size_t(rate) / 200;
    for (size_t pos = 0; pos + callBytes <= bytes.size(); pos += callBytes) {
      std::vector<uint8_t> call(bytes.begin() + pos, bytes.begin() + pos + callBytes);
      int16_t out[G7221_SAMPLES_PER_CALL];
      std::fill(std::begin(out), std::end(out), int16_t(0x7777));
      ASSERT_EQ(G7221_Decode(s.get(), call.data(), out), 1);
      for (int16_t v : out) ASSERT_EQ(v & 3, 0);
    }
  }
}

TEST(G7221Decoder, AllZeroAndAllOneFramesDecode) {
  ExpectCleanDecode(std::vector<uint8_t>(160 * 4, 0x00));
  ExpectCleanDecode(std::vector<uint8_t>(160 * 4, 0xFF));
}

TEST(G7221Decoder, ArbitraryBytesDecode) {
  std::vector<uint8_t> bytes(160 * 50);
  uint32_t x = 12345;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = uint8_t(x >> 24);
  }
  ExpectCleanDecode(bytes);
}

// Walks a code tree: every node is reached exactly once, and every leaf
// lies below `symbols`. Answers the number of leaves.
int CheckTree(const uint16_t* tree, int nodes, int symbols) {
  std::vector<int> reached(nodes, 0);
  std::vector<int> seen(symbols, 0);
  std::vector<int> todo = {0};
  reached[0] = 1;
  int leaves = 0;
  while (!todo.empty()) {
    int n = todo.back();
    todo.pop_back();
    for (int b = 0; b < 2; b++) {
      uint16_t e = tree[2 * n + b];
      if (e & g7221::kTreeLeaf) {
        int symbol = e & ~g7221::kTreeLeaf;
        EXPECT_LT(symbol, symbols);
        if (symbol < symbols) {
          EXPECT_EQ(seen[symbol]++, 0) << "symbol twice: " << symbol;
        }
        leaves++;
      } else {
        EXPECT_GT(int(e), 0);
        EXPECT_LT(int(e), nodes);
        if (e == 0 || e >= nodes) continue;
        EXPECT_EQ(reached[e]++, 0) << "node twice: " << e;  // a tree, not a graph
        todo.push_back(e);
      }
    }
  }
  for (int r : reached) EXPECT_EQ(r, 1);
  return leaves;
}

// The decoder follows the trees without bounds checks of its own.
TEST(G7221Decoder, CodeTreesAreWellFormed) {
  for (int r = 0; r < g7221::kRegions - 1; r++)
    EXPECT_EQ(CheckTree(g7221::kRegionPowerTree[r], g7221::kRegionPowerNodes, 24), 24);
  for (int c = 0; c < g7221::kCodedCategories; c++) {
    SCOPED_TRACE(c);
    int symbols = 1;
    for (int d = 0; d < g7221::kVectorDimension[c]; d++) symbols *= g7221::kMaxBin[c] + 1;
    EXPECT_EQ(CheckTree(g7221::kVectorTree[c], g7221::kVectorTreeNodes[c], symbols),
              g7221::kVectorTreeNodes[c] + 1);
  }
}

// Writes a frame's bits MSB first into 16-bit little-endian words.
class FrameWriter {
 public:
  explicit FrameWriter(int words) : bytes_(2 * words, 0) {}
  void Put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; i--) PutBit((value >> i) & 1);
  }
  void PutBit(int bit) {
    if (pos_ >= int(bytes_.size()) * 8) return;
    int word = pos_ / 16, inWord = 15 - pos_ % 16;
    if (bit) bytes_[2 * word + inWord / 8] |= uint8_t(1 << (inWord % 8));
    pos_++;
  }
  // The code of `symbol` in a code tree, found by walking it.
  void PutSymbol(const uint16_t* tree, int symbol) {
    std::string path;
    ASSERT_TRUE(FindPath(tree, 0, symbol, path));
    for (char c : path) PutBit(c == '1');
  }
  const uint8_t* data() const { return bytes_.data(); }

 private:
  static bool FindPath(const uint16_t* tree, int node, int symbol, std::string& path) {
    for (int b = 0; b < 2; b++) {
      uint16_t e = tree[2 * node + b];
      path.push_back(char('0' + b));
      if (e & g7221::kTreeLeaf) {
        if ((e & ~g7221::kTreeLeaf) == symbol) return true;
      } else if (FindPath(tree, e, symbol, path)) {
        return true;
      }
      path.pop_back();
    }
    return false;
  }
  std::vector<uint8_t> bytes_;
  int pos_ = 0;
};

// Power indices that leave the standard-deviation table are held at its
// ends, where the deviation is 0: such regions decode to silence.
TEST(G7221Decoder, PowerIndicesOutsideTheTableAreClamped) {
  struct Case {
    const char* name;
    uint32_t first;  // 5-bit index
    int difference;  // symbol of every region difference (0 is -12, 23 is +11)
  } cases[] = {{"below", 0, 0}, {"above", 31, 23}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StatePtr s(G7221_Create(32000));
    FrameWriter w(s->wordsPerFrame);
    w.Put(c.first, 5);
    for (int r = 1; r < g7221::kRegions; r++) w.PutSymbol(g7221::kRegionPowerTree[r - 1], c.difference);
    G7221BitReader bits{w.data(), s->wordsPerFrame, 0, 0, 0, s->bitsPerFrame};
    int16_t coefs[g7221::kFrameLength];
    int16_t magShift = 0;
    G7221_decode_frame(s.get(), &bits, coefs, &magShift);
    EXPECT_GE(magShift, -1);
    EXPECT_LE(magShift, 9);
    // From region 2 on the indices lie outside the table either way.
    for (int i = 2 * g7221::kRegionSize; i < g7221::kFrameLength; i++) ASSERT_EQ(coefs[i], 0) << i;
  }
}

}  // namespace
}  // namespace nqmvr
