// The exported functions driven through fake parsers and adapters.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include "api/components.h"
#include "common/bytes.h"
#include "common/media_header.h"
#include "nqmvr.h"

namespace nqmvr {
namespace {

// What the fakes saw, and what they are told to answer.
struct World {
  // Parser: each queued entry is one frame GetNextFrame hands over (its kind).
  std::deque<int32_t> frames;
  DecodeResult setBufferSizeResult = NQ_OK;
  DecodeResult setDecodersResult = NQ_OK;
  DecodeResult inputResult = NQ_OK;
  uint32_t bufferSize = 0;
  uint32_t inputBytes = 0;
  int parserClears = 0, videoClears = 0, audioClears = 0;
  uint32_t skipAudio = 0, skipVideo = 0;
  DecodeResult secretKeyResult = NQ_OK;
  // Adapters: pictures each video frame yields (0 = refused).
  std::deque<uint32_t> videoYield;
  bool makeVideo = true, makeAudio = true;
  DecodeResult videoMakeResult = NQ_OK;
  uint32_t throwB = 0;
  int destroyed = 0;
  std::vector<uint32_t> handedOut;  // frameNumber of each frame written
};
World* g_world = nullptr;

class FakeVideo : public VideoDecoder {
 public:
  ~FakeVideo() override { g_world->destroyed++; }
  DecodeResult Decode(const uint8_t*, uint32_t, const VideoFrameInfo*) override { return NQ_OK; }
  DecodeResult GetFrame(DecodedFrame* out, uint32_t* pending) override {
    if (pending_ == 0) {
      *pending = 0;
      return NQ_ERR_NEED_MORE_DATA;
    }
    out->kind = 1;
    out->frameNumber = int32_t(next_++);
    g_world->handedOut.push_back(uint32_t(out->frameNumber));
    *pending = --pending_;
    return NQ_OK;
  }
  DecodeResult SetThrowBFrameNum(uint32_t count, uint32_t* previous) override {
    *previous = g_world->throwB;
    g_world->throwB = count;
    return NQ_OK;
  }
  DecodeResult ClearBuffer() override {
    g_world->videoClears++;
    pending_ = 0;
    return NQ_OK;
  }
  void Load(uint32_t n) { pending_ = n; }

 private:
  uint32_t pending_ = 0;
  uint32_t next_ = 100;
};

class FakeAudio : public AudioDecoder {
 public:
  ~FakeAudio() override { g_world->destroyed++; }
  DecodeResult Decode(const uint8_t*, uint32_t, const AudioFrameInfo*) override { return NQ_OK; }
  DecodeResult GetFrame(DecodedFrame* out, uint32_t* pending) override {
    if (!loaded_) {
      *pending = 0;
      return NQ_ERR_NEED_MORE_DATA;
    }
    loaded_ = false;
    out->kind = 0;
    out->frameNumber = -1;
    g_world->handedOut.push_back(uint32_t(-1));
    *pending = 0;
    return NQ_OK;
  }
  DecodeResult ClearBuffer() override {
    g_world->audioClears++;
    loaded_ = false;
    return NQ_OK;
  }
  void Load() { loaded_ = true; }

 private:
  bool loaded_ = false;
};

class FakeParser : public StreamParser {
 public:
  ~FakeParser() override { g_world->destroyed++; }
  DecodeResult SetDecoders(VideoDecoder* v, AudioDecoder* a) override {
    video_ = static_cast<FakeVideo*>(v);
    audio_ = static_cast<FakeAudio*>(a);
    return g_world->setDecodersResult;
  }
  DecodeResult SetBufferSize(uint32_t n) override {
    g_world->bufferSize = n;
    return g_world->setBufferSizeResult;
  }
  DecodeResult InputData(const uint8_t*, uint32_t length) override {
    if (g_world->inputResult == NQ_OK) g_world->inputBytes += length;
    return g_world->inputResult;
  }
  DecodeResult GetNextFrame(int32_t* kind) override {
    while (!g_world->frames.empty()) {
      int32_t k = g_world->frames.front();
      g_world->frames.pop_front();
      if (k == 1 && video_) {
        uint32_t n = g_world->videoYield.empty() ? 1 : g_world->videoYield.front();
        if (!g_world->videoYield.empty()) g_world->videoYield.pop_front();
        video_->Load(n);
      } else if (k == 0 && audio_) {
        audio_->Load();
      } else {
        continue;  // no adapter for it: consumed
      }
      *kind = k;
      return NQ_OK;
    }
    return NQ_ERR_NEED_MORE_DATA;
  }
  DecodeResult SetHeader(const uint8_t*) override { return NQ_OK; }
  DecodeResult SetSkipAudio(uint32_t f) override {
    g_world->skipAudio = f;
    return NQ_OK;
  }
  DecodeResult SetSkipVideo(uint32_t f) override {
    g_world->skipVideo = f;
    return NQ_OK;
  }
  DecodeResult SetSecretKey(uint32_t, const uint8_t*, int32_t) override {
    return g_world->secretKeyResult;
  }
  DecodeResult ClearBuffer() override {
    g_world->parserClears++;
    g_world->frames.clear();
    return NQ_OK;
  }

 private:
  FakeVideo* video_ = nullptr;
  FakeAudio* audio_ = nullptr;
};

DecodeResult FakeMakeParser(uint32_t systemFormat, uint32_t, std::unique_ptr<StreamParser>& out) {
  if (systemFormat > 4) return NQ_ERR_UNSUPPORTED;
  out = std::make_unique<FakeParser>();
  return NQ_OK;
}
DecodeResult FakeMakeVideo(uint32_t videoFormat, std::unique_ptr<VideoDecoder>& out) {
  if (g_world->videoMakeResult != NQ_OK) return g_world->videoMakeResult;
  if (g_world->makeVideo && (videoFormat == 1 || videoFormat == 0x100 || videoFormat == 3 || videoFormat == 4))
    out = std::make_unique<FakeVideo>();
  return NQ_OK;
}
DecodeResult FakeMakeAudio(uint32_t audioFormat, std::unique_ptr<AudioDecoder>& out) {
  if (g_world->makeAudio && (audioFormat == 0x7110 || audioFormat == 0x7111 || audioFormat == 0x2000))
    out = std::make_unique<FakeAudio>();
  return NQ_OK;
}
const ComponentFactory kFakes = {FakeMakeParser, FakeMakeVideo, FakeMakeAudio};

std::vector<uint8_t> NewHeader(uint16_t system, uint16_t video, uint16_t audio) {
  std::vector<uint8_t> h(kMediaFileHeaderSize, 0);
  store_le32(h.data(), MAGIC_QZVR);
  store_le16(h.data() + HEADER_SYSTEM_FORMAT, system);
  store_le16(h.data() + HEADER_VIDEO_FORMAT, video);
  store_le16(h.data() + HEADER_AUDIO_FORMAT, audio);
  return h;
}

std::vector<uint8_t> OldHeader(uint32_t magic, uint32_t audio) {
  std::vector<uint8_t> h(kMediaFileHeaderSize, 0xEE);  // bytes 8..15 carry junk
  store_le32(h.data(), magic);
  store_le32(h.data() + OLD_HEADER_AUDIO_FORMAT, audio);
  return h;
}

uint32_t LastError(NQ_MVR_Handle* h) {
  uint32_t e = 0xDEAD;
  NQ_MVR_GetLastError(h, &e);
  return e;
}

class HandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_world = &world;
    SetComponentFactoryForTesting(&kFakes);
  }
  void TearDown() override {
    SetComponentFactoryForTesting(nullptr);
    g_world = nullptr;
  }
  NQ_MVR_Handle* Open(const std::vector<uint8_t>& header, uint32_t bufferSize = 0) {
    NQ_MVR_Handle* h = reinterpret_cast<NQ_MVR_Handle*>(this);
    if (!NQ_MVR_CreateHandle(header.data(), 0, bufferSize, &h)) {
      EXPECT_EQ(h, nullptr);
      return nullptr;
    }
    return h;
  }
  World world;
};

TEST_F(HandleTest, HeaderFormsChooseComponents) {
  struct Case {
    const char* what;
    std::vector<uint8_t> header;
    bool opens;
  };
  world.makeVideo = true;
  const Case cases[] = {
      {"current form", NewHeader(1, 1, 0x7111), true},
      {"4NQH, junk in bytes 8-15", OldHeader(MAGIC_4NQH, 0x7110), true},
      {"4NQM", OldHeader(MAGIC_4NQM, 0), true},
      {"wrong magic", [] { auto h = NewHeader(1, 1, 0x7111); h[0] = 'X'; return h; }(), false},
      {"unsupported container", NewHeader(9, 1, 0x7111), false},
      {"no supported format", NewHeader(1, 0x77, 0x1234), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NQ_MVR_Handle* h = Open(c.header);
    EXPECT_EQ(h != nullptr, c.opens);
    if (h) {
      EXPECT_EQ(NQ_MVR_DestroyHandle(h), 1);
    }
  }
}

TEST_F(HandleTest, OpenPassesBufferSizeAndCleansUpOnFailure) {
  NQ_MVR_Handle* h = Open(NewHeader(1, 1, 0), 12345);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(world.bufferSize, 12345u);
  NQ_MVR_DestroyHandle(h);
  EXPECT_EQ(world.destroyed, 2);  // parser and video adapter

  world.destroyed = 0;
  world.setDecodersResult = NQ_ERR_NOT_READY;
  EXPECT_EQ(Open(NewHeader(1, 1, 0x7110)), nullptr);
  EXPECT_EQ(world.destroyed, 3);

  world.destroyed = 0;
  world.setDecodersResult = NQ_OK;
  world.videoMakeResult = NQ_ERR_NO_MEMORY;
  EXPECT_EQ(Open(NewHeader(1, 1, 0x7110)), nullptr);
  EXPECT_EQ(world.destroyed, 1);  // the parser made before the failure
}

TEST_F(HandleTest, DefaultFactoryRefusesUnbuiltAndUnknownFormats) {
  SetComponentFactoryForTesting(nullptr);
  NQ_MVR_Handle* h = nullptr;
  auto es4 = NewHeader(0, 4, 0);  // elementary stream of motion JPEG: no parser exists
  EXPECT_EQ(NQ_MVR_CreateHandle(es4.data(), 0, 0, &h), 0);
  EXPECT_EQ(h, nullptr);
  auto none = NewHeader(7, 1, 0x7111);
  EXPECT_EQ(NQ_MVR_CreateHandle(none.data(), 0, 0, &h), 0);
  EXPECT_EQ(NQ_MVR_CreateHandle(nullptr, 0, 0, &h), 0);
  EXPECT_EQ(NQ_MVR_CreateHandle(none.data(), 0, 0, nullptr), 0);
}

TEST_F(HandleTest, ErrorNumbersAreStickyAcrossSuccesses) {
  NQ_MVR_Handle* h = Open(NewHeader(1, 1, 0x7111));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(LastError(h), 0u);
  const uint8_t byte = 0;
  const struct {
    DecodeResult result;
    uint32_t error;
  } table[] = {{NQ_ERR_NEED_MORE_DATA, 11}, {NQ_ERR_NOT_READY, 2}, {NQ_ERR_BAD_ARGUMENT, 1},
               {NQ_ERR_NO_MEMORY, 3},       {NQ_ERR_BUFFER_FULL, 10}, {NQ_ERR_UNSUPPORTED, 6}};
  for (const auto& t : table) {
    world.inputResult = t.result;
    EXPECT_EQ(NQ_MVR_InputData(h, &byte, 1), 0);
    EXPECT_EQ(LastError(h), t.error);
  }
  // Results that count as success leave the last error standing.
  for (DecodeResult ok : {NQ_OK, NQ_ERR_TABLE}) {
    world.inputResult = ok;
    EXPECT_EQ(NQ_MVR_InputData(h, &byte, 1), 1);
    EXPECT_EQ(LastError(h), 6u);
  }
  EXPECT_EQ(NQ_MVR_InputData(h, nullptr, 1), 0);
  EXPECT_EQ(LastError(h), 1u);
  NQ_MVR_DestroyHandle(h);
}

TEST_F(HandleTest, ThrowBFrameCount) {
  NQ_MVR_Handle* h = Open(NewHeader(1, 1, 0x7111));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(NQ_MVR_SetThrowBFrameNum(h, 3), -1);
  EXPECT_EQ(LastError(h), 1u);
  EXPECT_EQ(NQ_MVR_SetThrowBFrameNum(h, 1), 0);
  EXPECT_EQ(NQ_MVR_SetThrowBFrameNum(h, 2), 1);
  EXPECT_EQ(NQ_MVR_SetThrowBFrameNum(h, 0), 2);
  NQ_MVR_DestroyHandle(h);

  world.throwB = 0;
  h = Open(NewHeader(1, 0x55, 0x7111));  // audio only: no video adapter
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(NQ_MVR_SetThrowBFrameNum(h, 1), -1);
  EXPECT_EQ(LastError(h), 2u);
  NQ_MVR_DestroyHandle(h);
}

TEST_F(HandleTest, GetOneFrameSkipsRefusedFramesAndDrainsPending) {
  NQ_MVR_Handle* h = Open(NewHeader(1, 1, 0x7111));
  ASSERT_NE(h, nullptr);
  // video refused, video with 3 pictures, audio, video refused, then nothing.
  world.frames = {1, 1, 0, 1};
  world.videoYield = {0, 3, 0};
  DecodedFrame f{};
  std::vector<int32_t> got;
  while (NQ_MVR_GetOneFrame(h, &f)) got.push_back(f.frameNumber);
  EXPECT_EQ(got, (std::vector<int32_t>{100, 101, 102, -1}));
  EXPECT_EQ(LastError(h), 11u);
  EXPECT_EQ(NQ_MVR_GetOneFrame(h, nullptr), 0);
  EXPECT_EQ(LastError(h), 1u);
  NQ_MVR_DestroyHandle(h);
}

TEST_F(HandleTest, ClearBufferReachesEveryComponentAndDropsPending) {
  NQ_MVR_Handle* h = Open(NewHeader(1, 1, 0x7111));
  ASSERT_NE(h, nullptr);
  world.frames = {1, 1};
  world.videoYield = {3, 1};
  DecodedFrame f{};
  ASSERT_EQ(NQ_MVR_GetOneFrame(h, &f), 1);  // two pictures still pending
  EXPECT_EQ(NQ_MVR_ClearBuffer(h), 1);
  EXPECT_EQ(world.parserClears, 1);
  EXPECT_EQ(world.videoClears, 1);
  EXPECT_EQ(world.audioClears, 1);
  EXPECT_EQ(NQ_MVR_GetOneFrame(h, &f), 0);
  EXPECT_EQ(LastError(h), 11u);
  NQ_MVR_DestroyHandle(h);

  world.makeAudio = false;
  h = Open(NewHeader(1, 1, 0x7111));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(NQ_MVR_ClearBuffer(h), 1);
  EXPECT_EQ(world.audioClears, 1);  // no audio adapter to clear
  EXPECT_EQ(world.videoClears, 2);
  NQ_MVR_DestroyHandle(h);
}

TEST_F(HandleTest, SettersForwardAndCheckArguments) {
  NQ_MVR_Handle* h = Open(NewHeader(1, 1, 0x7111));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(NQ_MVR_SetSkipAudio(h, 1), 1);
  EXPECT_EQ(NQ_MVR_SetSkipVideo(h, 7), 1);
  EXPECT_EQ(world.skipAudio, 1u);
  EXPECT_EQ(world.skipVideo, 7u);
  uint8_t key[32] = {};
  EXPECT_EQ(NQ_MVR_SetSecretKey(h, 1, key, 128), 1);
  EXPECT_EQ(NQ_MVR_SetSecretKey(h, 1, nullptr, 128), 0);
  EXPECT_EQ(LastError(h), 1u);
  EXPECT_EQ(NQ_MVR_SetSecretKey(h, 1, key, 257), 0);
  world.secretKeyResult = NQ_ERR_UNSUPPORTED;
  EXPECT_EQ(NQ_MVR_SetSecretKey(h, 1, key, 128), 0);
  EXPECT_EQ(LastError(h), 6u);
  NQ_MVR_DestroyHandle(h);
}

TEST_F(HandleTest, InvalidHandlesAreRefusedWithoutBeingRead) {
  NQ_MVR_Handle* live = Open(NewHeader(1, 1, 0x7111));
  ASSERT_NE(live, nullptr);
  NQ_MVR_Handle* destroyed = Open(NewHeader(1, 1, 0x7111));
  ASSERT_NE(destroyed, nullptr);
  ASSERT_EQ(NQ_MVR_DestroyHandle(destroyed), 1);
  int stackWord = 0x19830530;  // looks like a handle's magic, but was never issued
  NQ_MVR_Handle* bogus[] = {nullptr, reinterpret_cast<NQ_MVR_Handle*>(&stackWord), destroyed};
  uint8_t byte = 0;
  DecodedFrame f{};
  for (NQ_MVR_Handle* h : bogus) {
    EXPECT_EQ(NQ_MVR_InputData(h, &byte, 1), 0);
    EXPECT_EQ(NQ_MVR_GetOneFrame(h, &f), 0);
    EXPECT_EQ(NQ_MVR_SetThrowBFrameNum(h, 1), -1);
    EXPECT_EQ(NQ_MVR_SetSkipAudio(h, 1), 0);
    EXPECT_EQ(NQ_MVR_SetSkipVideo(h, 1), 0);
    EXPECT_EQ(NQ_MVR_SetSecretKey(h, 0, &byte, 0), 0);
    EXPECT_EQ(NQ_MVR_ClearBuffer(h), 0);
    EXPECT_EQ(NQ_MVR_DestroyHandle(h), 0);
    uint32_t e = 0;
    EXPECT_EQ(NQ_MVR_GetLastError(h, &e), 0);
    EXPECT_EQ(e, 12u);
  }
  EXPECT_EQ(NQ_MVR_GetLastError(live, nullptr), 0);
  EXPECT_EQ(NQ_MVR_DestroyHandle(live), 1);
  EXPECT_EQ(NQ_MVR_DestroyHandle(live), 0);
}

// Handles are tokens, not addresses: a handle created after a destroy (as
// a rule in the same memory) never makes the destroyed one valid again.
TEST_F(HandleTest, DestroyedHandleStaysDeadAfterAddressReuse) {
  std::vector<NQ_MVR_Handle*> destroyed;
  NQ_MVR_Handle* live = nullptr;
  for (int round = 0; round < 50; ++round) {
    NQ_MVR_Handle* h = Open(NewHeader(1, 1, 0x7111));
    ASSERT_NE(h, nullptr);
    for (NQ_MVR_Handle* old : destroyed) ASSERT_NE(old, h) << round;
    if (live) {
      ASSERT_EQ(NQ_MVR_DestroyHandle(live), 1);
      destroyed.push_back(live);
    }
    live = h;
    for (NQ_MVR_Handle* old : destroyed) {
      EXPECT_EQ(NQ_MVR_ClearBuffer(old), 0);
      uint32_t e = 0;
      EXPECT_EQ(NQ_MVR_GetLastError(old, &e), 0);
      EXPECT_EQ(e, 12u);
      EXPECT_EQ(NQ_MVR_DestroyHandle(old), 0);
    }
    EXPECT_EQ(NQ_MVR_ClearBuffer(live), 1) << round;
  }
  // Tokens with a slot index but a wrong generation, or no slot at all.
  const uintptr_t t = reinterpret_cast<uintptr_t>(live);
  for (uintptr_t forged : {t ^ (uintptr_t(1) << 20), t + 1, uintptr_t(0xFFFFFFFFu), t | (uintptr_t(1) << 31)}) {
    if (forged == t) continue;
    EXPECT_EQ(NQ_MVR_ClearBuffer(reinterpret_cast<NQ_MVR_Handle*>(forged)), 0);
  }
  EXPECT_EQ(NQ_MVR_DestroyHandle(live), 1);
}

TEST_F(HandleTest, ThreadsUseTheirOwnHandlesAtOnce) {
  // The fakes share one World; the global lock serialises every call on it.
  constexpr int kThreads = 8;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        NQ_MVR_Handle* h = nullptr;
        auto header = NewHeader(1, 1, 0x7111);
        if (!NQ_MVR_CreateHandle(header.data(), 0, 0, &h)) {
          failures++;
          continue;
        }
        uint8_t b = 1;
        if (!NQ_MVR_InputData(h, &b, 1)) failures++;
        if (NQ_MVR_SetThrowBFrameNum(h, 1) < 0) failures++;
        if (!NQ_MVR_ClearBuffer(h)) failures++;
        if (!NQ_MVR_DestroyHandle(h)) failures++;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace nqmvr
