// The video header readers in all four forms (RTP, transport stream,
// program stream, elementary stream). The difference tables are checked a
// row per case with one expected cell per form; every reader is also run over
// every truncation of every case on an exact-size heap copy, so a look past
// the end shows under the sanitizers.
#include "demux/video_header_readers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/bit_reader.h"
#include "demux/h264_es_parser.h"
#include "demux/mpeg4_es_parser.h"
#include "demux/video_header_forms.h"
#include "support/h264v_jm20_writer.h"
#include "support/video_header_writer.h"

namespace nqmvr {
namespace {

using test::SpsSpec;
using test::VolSpec;
using Bytes = std::vector<uint8_t>;

// Outputs are preset to this value before a reader runs, so a field that still holds it afterwards
// was not written. That lets the tables tell "wrote 0" from "wrote nothing".
constexpr uint32_t kUntouched = 0xDEADBEEF;

// An exact-size heap copy: reading one byte past it is a sanitizer error.
struct Exact {
  // Empty input gets a one-byte block while size stays 0, so a reader is still handed a real
  // pointer along with a length of zero.
  explicit Exact(const Bytes& b) : size(uint32_t(b.size())), p(new uint8_t[b.size() ? b.size() : 1]) {
    std::copy(b.begin(), b.end(), p.get());
  }
  uint32_t size;
  std::unique_ptr<uint8_t[]> p;
};

// The first argument is taken by value and extended, so the caller's bytes stay unchanged and
// calls can be nested to chain several units.
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The enumerators index both kFormNames and the want arrays of the case tables, so the four cells
// of a row must stand in this order. kForms is the count and the loop bound.
enum Form { kRtp, kTs, kPs, kEs, kForms };
const char* const kFormNames[kForms] = {"RTP", "TS", "PS", "ES"};

// What a form reports; fields a form does not output stay kUntouched.
struct Out {
  // This field has no default, while the others start as kUntouched. Out{0} therefore means
  // "refused, and nothing was written", which is what the RTP and TS forms must deliver on a
  // refusal.
  int32_t accepted;
  uint32_t width = kUntouched, height = kUntouched, rate = kUntouched, interlaced = kUntouched;
  uint32_t bFramesFollow = kUntouched;
};

using InfoReader = bool (*)(const uint8_t*, uint32_t, VideoHeaderInfo*);

// The RTP and TS forms write a whole VideoHeaderInfo.
Out RunInfoReader(InfoReader read, const Exact& d) {
  // The five initialisers are equal, so this presetting does not depend on the order in which
  // VideoHeaderInfo declares its fields.
  VideoHeaderInfo info{kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};
  bool accepted = read(d.p.get(), d.size, &info);
  return Out{accepted ? 1 : 0, info.width, info.height, info.frameRate, info.interlaced, info.bFramesFollow};
}

// Brings four different calling conventions to one Out. RTP and TS share the VideoHeaderInfo path,
// PS fills its own size struct and ES writes through separate pointers. The PS and ES branches
// leave interlaced and bFramesFollow at kUntouched, because those readers have no such output for
// a VOL.
Out RunVol(Form form, const Bytes& bytes) {
  Exact d(bytes);
  Out o{0};
  if (form == kRtp) return RunInfoReader(Mpeg4HeaderReader::ReadVol, d);
  if (form == kTs) return RunInfoReader(TsMpeg4HeaderReader::ReadVol, d);
  if (form == kPs) {
    // The struct starts at kUntouched rather than 0, so the zeros that PsVolRefused expects must
    // have been written by the parser itself.
    Mpeg4VolSize s{kUntouched, kUntouched};
    o.accepted = ParseMpeg4Vol(&s, d.p.get(), d.size);
    o.width = s.width;
    o.height = s.height;
  } else {
    o.accepted = Mpeg4EsParser::ReadVol(d.p.get(), d.size, &o.width, &o.height, &o.rate);
  }
  return o;
}

// Does for an SPS what RunVol does for a VOL. PS additionally reports interlaced but no rate, so
// rate stays kUntouched there; ES reports both.
Out RunSps(Form form, const Bytes& bytes) {
  Exact d(bytes);
  Out o{0};
  if (form == kRtp) return RunInfoReader(H264HeaderReader::ReadSps, d);
  if (form == kTs) return RunInfoReader(TsH264HeaderReader::ReadSps, d);
  if (form == kPs) {
    H264SpsSize s{kUntouched, kUntouched, kUntouched};
    o.accepted = ParseH264Sps(&s, d.p.get(), d.size);
    o.width = s.width;
    o.height = s.height;
    o.interlaced = s.interlaced;
  } else {
    // The ES reader takes interlaced before rate, while Out declares rate before interlaced. Both
    // are uint32_t, so the compiler would not catch a swap.
    o.accepted = H264EsParser::ReadSps(d.p.get(), d.size, &o.width, &o.height, &o.interlaced, &o.rate);
  }
  return o;
}

// The checks are EXPECT and not ASSERT, so one run shows each field that differs. The trace adds
// the case and form, since the same lines serve every table cell.
void ExpectOut(const Out& want, const Out& got, const char* caseName, Form form) {
  SCOPED_TRACE(testing::Message() << caseName << ", " << kFormNames[form] << " form");
  EXPECT_EQ(got.accepted, want.accepted);
  EXPECT_EQ(got.width, want.width);
  EXPECT_EQ(got.height, want.height);
  EXPECT_EQ(got.rate, want.rate);
  EXPECT_EQ(got.interlaced, want.interlaced);
  EXPECT_EQ(got.bFramesFollow, want.bFramesFollow);
}

constexpr uint32_t U = kUntouched;

// RTP and TS VOL outputs on acceptance: the whole VideoHeaderInfo.
Out Info(uint32_t w, uint32_t h, uint32_t rate, uint32_t bff = 0) { return Out{1, w, h, rate, 0, bff}; }
// Expects the whole VideoHeaderInfo to be untouched, so an RTP or TS reader that stores a width
// before it refuses would fail here.
Out Refused() { return Out{0}; }
Out PsVol(uint32_t w, uint32_t h) { return Out{1, w, h}; }
// On a refusal the PS form is expected to store 0 in both dimensions, unlike the RTP and TS forms,
// which must leave them alone.
Out PsVolRefused() { return Out{0, 0, 0}; }
Out EsVol(uint32_t w, uint32_t h, uint32_t rate) { return Out{1, w, h, rate}; }
// The ES form stores the rate before it checks shape and size, so a refused VOL can still carry
// one. The binary shape row expects 50 from resolution 50, and the 34 wide row expects the default
// 25.
Out EsVolRefused(uint32_t rate = U) { return Out{0, U, U, rate}; }

// Starts from the default VOL, 176x144 without a fixed rate, and applies the edit, so a row names
// just what differs. The parameter is a plain function pointer, so the lambdas in the table cannot
// capture anything.
VolSpec Vol(void (*edit)(VolSpec&)) {
  VolSpec v;
  edit(v);
  return v;
}

struct VolCase {
  const char* name;
  VolSpec vol;
  // One cell per form, in Form order. With a fixed rate, RTP and TS round resolution / increment
  // and ES truncates it: 25 / 2 = 12.5 gives 13 and 12. Without a usable rate, RTP and TS report 0
  // and ES reports 25.
  Out want[kForms];
};

// The VOL difference table: frame rate, size check, size corrections,
// outputs.
const VolCase kVolCases[] = {
    {"fixed rate 30000/1001",
     Vol([](VolSpec& v) { v.resolution = 30000, v.fixedRate = 1, v.increment = 1001; }),
     {Info(176, 144, 30), Info(176, 144, 30), PsVol(176, 144), EsVol(176, 144, 29)}},
    {"no fixed rate", Vol([](VolSpec& v) { v.resolution = 30000; }),
     {Info(176, 144, 0), Info(176, 144, 0), PsVol(176, 144), EsVol(176, 144, 25)}},
    {"fixed rate, increment 0", Vol([](VolSpec& v) { v.resolution = 30, v.fixedRate = 1, v.increment = 0; }),
     {Info(176, 144, 0), Info(176, 144, 0), PsVol(176, 144), EsVol(176, 144, 25)}},
    {"fixed rate, resolution 0", Vol([](VolSpec& v) { v.resolution = 0, v.fixedRate = 1, v.increment = 1; }),
     {Info(176, 144, 0), Info(176, 144, 0), PsVol(176, 144), EsVol(176, 144, 25)}},
    {"resolution 1: one increment bit", Vol([](VolSpec& v) { v.resolution = 1, v.fixedRate = 1, v.increment = 1; }),
     {Info(176, 144, 1), Info(176, 144, 1), PsVol(176, 144), EsVol(176, 144, 1)}},
    {"resolution 25 increment 2", Vol([](VolSpec& v) { v.resolution = 25, v.fixedRate = 1, v.increment = 2; }),
     {Info(176, 144, 13), Info(176, 144, 13), PsVol(176, 144), EsVol(176, 144, 12)}},
    {"binary shape, rate read first", Vol([](VolSpec& v) { v.shape = 1, v.resolution = 50, v.fixedRate = 1; }),
     {Refused(), Refused(), PsVolRefused(), EsVolRefused(50)}},
    {"grayscale shape of verid 2", Vol([](VolSpec& v) { v.shape = 3, v.objectLayerId = 1, v.verid = 2; }),
     {Refused(), Refused(), PsVolRefused(), EsVolRefused(25)}},
    {"800x608", Vol([](VolSpec& v) { v.width = 800, v.height = 608; }),
     {Info(800, 600, 0), Info(800, 608, 0), PsVol(800, 608), EsVol(800, 608, 25)}},
    {"176x128", Vol([](VolSpec& v) { v.height = 128; }),
     {Info(176, 120, 0), Info(176, 128, 0), PsVol(176, 128), EsVol(176, 128, 25)}},
    {"1920x1088", Vol([](VolSpec& v) { v.width = 1920, v.height = 1088; }),
     {Info(1920, 1080, 0), Info(1920, 1088, 0), PsVol(1920, 1088), EsVol(1920, 1088, 25)}},
    {"2052 wide", Vol([](VolSpec& v) { v.width = 2052; }),
     {Refused(), Refused(), PsVolRefused(), EsVol(2052, 144, 25)}},
    {"2048x2048", Vol([](VolSpec& v) { v.width = 2048, v.height = 2048; }),
     {Info(2048, 2048, 0), Info(2048, 2048, 0), PsVol(2048, 2048), EsVol(2048, 2048, 25)}},
    {"16x16", Vol([](VolSpec& v) { v.width = 16, v.height = 16; }),
     {Refused(), Refused(), PsVolRefused(), EsVol(16, 16, 25)}},
    {"32x32", Vol([](VolSpec& v) { v.width = 32, v.height = 32; }),
     {Info(32, 32, 0), Info(32, 32, 0), PsVol(32, 32), EsVol(32, 32, 25)}},
    {"34 wide", Vol([](VolSpec& v) { v.width = 34; }),
     {Info(34, 144, 0), Info(34, 144, 0), PsVol(34, 144), EsVolRefused(25)}},
    {"146 high", Vol([](VolSpec& v) { v.height = 146; }),
     {Info(176, 146, 0), Info(176, 146, 0), PsVol(176, 146), EsVolRefused(25)}},
    {"low delay 0", Vol([](VolSpec& v) { v.controlParameters = 1, v.lowDelay = 0; }),
     {Info(176, 144, 0, 1), Info(176, 144, 0, 1), PsVol(176, 144), EsVol(176, 144, 25)}},
    {"VBV parameters", Vol([](VolSpec& v) { v.controlParameters = 1, v.vbv = 1; }),
     {Info(176, 144, 0), Info(176, 144, 0), PsVol(176, 144), EsVol(176, 144, 25)}},
    {"object layer id, aspect 15", Vol([](VolSpec& v) { v.objectLayerId = 1, v.verid = 2, v.aspect = 15; }),
     {Info(176, 144, 0), Info(176, 144, 0), PsVol(176, 144), EsVol(176, 144, 25)}},
    {"all optional fields", Vol([](VolSpec& v) {
       // Turns on every optional part at once, so an error in the length of any of them shifts the
       // resolution and the size that follow. lowDelay 0 is what makes the RTP and TS cells expect
       // bFramesFollow 1.
       v.objectLayerId = 1, v.verid = 2, v.aspect = 15, v.controlParameters = 1, v.lowDelay = 0, v.vbv = 1;
       // 60000 / 1001 is about 59.94, which RTP and TS round to 60 and ES cuts to 59. The height
       // 576 is not among those that the RTP form corrects, such as 608 to 600, 128 to 120 or 1088
       // to 1080.
       v.resolution = 60000, v.fixedRate = 1, v.increment = 1001, v.width = 720, v.height = 576;
     }),
     {Info(720, 576, 60, 1), Info(720, 576, 60, 1), PsVol(720, 576), EsVol(720, 576, 59)}},
};

TEST(VideoHeaderReaders, VolDifferenceTable) {
  for (const VolCase& c : kVolCases) {
    // The VOL is serialised once and the same bytes go to all four forms, so differing cells come
    // from the readers and not from the input.
    Bytes vol = test::WriteVol(c.vol);
    for (int f = 0; f < kForms; ++f) ExpectOut(c.want[f], RunVol(Form(f), vol), c.name, Form(f));
  }
}

// Where the VOL starts: the RTP and TS forms search 00 00 01 2x from the
// data start and want more than 11 bytes in all and more than 8 behind the
// start code; the PS and ES forms read at data.
TEST(VideoHeaderReaders, VolStartSearch) {
  // Two other start codes, B0 and B5, come before the VOL here. The search has to pass over both
  // and find the VOL at offset 10.
  const Bytes vos = {0, 0, 1, 0xB0, 0x01, 0, 0, 1, 0xB5, 0x09};
  VolSpec layer1;
  // The low four bits of the last start code byte hold the layer number, so 0x21 must match as
  // well as the default.
  layer1.startCodeByte = 0x21;
  Bytes vol = test::WriteVol(VolSpec{});
  for (Form f : {kRtp, kTs}) {
    ExpectOut(Info(176, 144, 0), RunVol(f, Cat(vos, vol)), "after a visual object sequence", f);
    ExpectOut(Info(176, 144, 0), RunVol(f, test::WriteVol(layer1)), "layer number 1", f);
    // 00 00 01 B6 is no VOL: nothing is found.
    ExpectOut(Refused(), RunVol(f, Cat({0, 0, 1, 0xB6, 0x10, 0, 0, 0, 0, 0, 0, 0, 0}, {})), "a VOP", f);
  }
  // Exactly 8 bytes behind the start code, or 11 bytes in all: refused.
  Bytes shortTail = Cat(Bytes(20, 0xFF), Bytes{0, 0, 1, 0x20, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
  // The 20 filler bytes bring the total to 32, well over the limit of 11. The refusal must
  // therefore come from the tail of exactly 8 bytes behind the start code.
  EXPECT_EQ(RunVol(kRtp, shortTail).accepted, 0);
  Bytes eleven(vol.begin(), vol.begin() + 11);
  EXPECT_EQ(RunVol(kTs, eleven).accepted, 0);
  // The PS and ES forms read at data whatever the start code's last byte.
  ExpectOut(PsVol(176, 144), RunVol(kPs, test::WriteVol(layer1)), "layer number 1", kPs);
  // ES does not search, so it is given a VOL that begins at the first byte. The input with the
  // leading sequence header is run through RTP and TS alone.
  ExpectOut(EsVol(176, 144, 25), RunVol(kEs, test::WriteVol(layer1)), "layer number 1", kEs);
}

// Every form that accepts a VOL accepts it from the same shortest length
// on (the VBV guard of the RTP and TS forms refuses nothing the bits allow),
// and acceptance is monotone in the length.
TEST(VideoHeaderReaders, VolShortestAcceptedLength) {
  for (const VolCase& c : kVolCases) {
    Bytes vol = test::WriteVol(c.vol);
    // Holds -1 until the first accepting form sets it. The signed 64-bit type leaves room for that
    // marker beside every uint32_t length.
    int64_t common = -1;
    for (int f = 0; f < kForms; ++f) {
      // Forms that refuse the full VOL must be skipped. The search below stops only on an
      // acceptance, so for them it would run past the end of the vector.
      if (!c.want[f].accepted) continue;
      SCOPED_TRACE(testing::Message() << c.name << ", " << kFormNames[f]);
      uint32_t shortest = 0;
      while (!RunVol(Form(f), Bytes(vol.begin(), vol.begin() + shortest)).accepted) ++shortest;
      // The comparison is strict: each accepting form must be satisfied before the last byte,
      // because the fields it needs end earlier.
      EXPECT_LT(shortest, vol.size());
      if (common < 0) common = shortest;
      EXPECT_EQ(shortest, common);
      // Runs up to and including the full size, so a length that is refused again after a shorter
      // one was accepted shows up with its n.
      for (uint32_t n = shortest; n <= vol.size(); ++n)
        EXPECT_EQ(RunVol(Form(f), Bytes(vol.begin(), vol.begin() + n)).accepted, 1) << n;
    }
  }
}

// The SPS counterpart of Vol: the default is a 176x144 SPS without VUI, and the edit changes just
// what the row is about.
SpsSpec Sps(void (*edit)(SpsSpec&)) {
  SpsSpec s;
  edit(s);
  return s;
}

struct SpsCase {
  const char* name;
  SpsSpec sps;
  // Sizes are counted in 16-pixel units, so 50 by 38 codes 800x608. RTP, TS and ES correct that to
  // 800x600, and PS keeps 608. The TS form thus corrects an SPS although it leaves a VOL of the
  // same size alone.
  Out want[kForms];
};

// RTP and TS SPS outputs on acceptance.
Out SpsInfo(uint32_t w, uint32_t h, uint32_t rate, uint32_t il = 0) { return Out{1, w, h, rate, il, 1}; }
// The rate cell is U because the PS form has no rate output, but interlaced is reported and
// therefore checked.
Out PsSps(uint32_t w, uint32_t h, uint32_t il = 0) { return Out{1, w, h, U, il}; }
// A refusal must leave 0 in width, height and interlaced; PS does not keep partial results as the
// ES form does.
Out PsSpsRefused() { return Out{0, 0, 0, U, 0}; }
Out EsSps(uint32_t w, uint32_t h, uint32_t rate, uint32_t il = 0) { return Out{1, w, h, rate, il}; }
// A refused SPS leaves in the ES form what it read before the refusal.
Out EsSpsRefused(uint32_t w = U, uint32_t h = U, uint32_t il = U, uint32_t rate = U) {
  // The parameters follow the order in which the ES form stores its outputs, with the rate last,
  // so a row can leave off what was not reached. Out wants the rate before interlaced, hence the
  // swap here.
  return Out{0, w, h, rate, il};
}

// For RTP, TS and ES the rate is the time scale divided by twice numUnitsInTick, cut to an
// integer: 60000 / 2002 gives 29. Without timing, RTP and TS report 0 and ES 25, but a divisor of
// 0 gives 25 in all three. PS accepts VUI and cropping variants that make other forms refuse, and
// its cells hold no rate.
const SpsCase kSpsCases[] = {
    {"no VUI", SpsSpec{}, {SpsInfo(176, 144, 0), SpsInfo(176, 144, 0), PsSps(176, 144), EsSps(176, 144, 25)}},
    {"VUI without timing", Sps([](SpsSpec& s) { s.vui = 1; }),
     {SpsInfo(176, 144, 0), SpsInfo(176, 144, 0), PsSps(176, 144), EsSps(176, 144, 25)}},
    {"timing 1001/60000", Sps([](SpsSpec& s) { s.vui = 1, s.timing = 1, s.numUnitsInTick = 1001, s.timeScale = 60000; }),
     {SpsInfo(176, 144, 29), SpsInfo(176, 144, 29), PsSps(176, 144), EsSps(176, 144, 29)}},
    {"timing 1/50", Sps([](SpsSpec& s) { s.vui = 1, s.timing = 1, s.numUnitsInTick = 1, s.timeScale = 50; }),
     {SpsInfo(176, 144, 25), SpsInfo(176, 144, 25), PsSps(176, 144), EsSps(176, 144, 25)}},
    {"num_units_in_tick 0", Sps([](SpsSpec& s) { s.vui = 1, s.timing = 1, s.numUnitsInTick = 0, s.timeScale = 60; }),
     {SpsInfo(176, 144, 25), SpsInfo(176, 144, 25), PsSps(176, 144), EsSps(176, 144, 25)}},
    // The doubled divisor wraps to 0 in 32 bits: the default rate.
    {"num_units_in_tick 0x80000000",
     Sps([](SpsSpec& s) { s.vui = 1, s.timing = 1, s.numUnitsInTick = 0x80000000, s.timeScale = 60; }),
     {SpsInfo(176, 144, 25), SpsInfo(176, 144, 25), PsSps(176, 144), EsSps(176, 144, 25)}},
    // ... and to 2 for 0x80000001.
    {"num_units_in_tick 0x80000001",
     Sps([](SpsSpec& s) { s.vui = 1, s.timing = 1, s.numUnitsInTick = 0x80000001, s.timeScale = 60; }),
     {SpsInfo(176, 144, 30), SpsInfo(176, 144, 30), PsSps(176, 144), EsSps(176, 144, 30)}},
    {"largest time scale",
     Sps([](SpsSpec& s) { s.vui = 1, s.timing = 1, s.numUnitsInTick = 1, s.timeScale = 0xFFFFFFFF; }),
     {SpsInfo(176, 144, 0x7FFFFFFF), SpsInfo(176, 144, 0x7FFFFFFF), PsSps(176, 144), EsSps(176, 144, 0x7FFFFFFF)}},
    {"trailing VUI flags", Sps([](SpsSpec& s) { s.vui = 1, s.timing = 1, s.numUnitsInTick = 1, s.timeScale = 50, s.vuiTailFlags = 1; }),
     {Refused(), SpsInfo(176, 144, 25), PsSps(176, 144), EsSpsRefused(176, 144, 0, 25)}},
    {"trailing VUI flags, no timing", Sps([](SpsSpec& s) { s.vui = 1, s.vuiTailFlags = 8; }),
     {Refused(), SpsInfo(176, 144, 0), PsSps(176, 144), EsSpsRefused(176, 144, 0, 25)}},
    {"aspect ratio info", Sps([](SpsSpec& s) { s.vui = 1, s.vuiLeadFlags = 8; }),
     {Refused(), Refused(), PsSps(176, 144), EsSpsRefused(176, 144, 0)}},
    {"chroma location info", Sps([](SpsSpec& s) { s.vui = 1, s.vuiLeadFlags = 1; }),
     {Refused(), Refused(), PsSps(176, 144), EsSpsRefused(176, 144, 0)}},
    {"frame cropping", Sps([](SpsSpec& s) { s.cropping = 1; }),
     {Refused(), Refused(), PsSps(176, 144), EsSpsRefused(176, 144, 0)}},
    {"reserved bits", Sps([](SpsSpec& s) { s.reservedZero4 = 1; }),
     {Refused(), Refused(), PsSps(176, 144), EsSpsRefused()}},
    // The one-bit forms take the first bit of the id's code "010" and then
    // find a 0 where the POC type bit must be 1.
    {"sps id 1", Sps([](SpsSpec& s) { s.spsId = 1; }),
     {Refused(), Refused(), PsSps(176, 144), EsSpsRefused()}},
    {"POC type 1", Sps([](SpsSpec& s) { s.pocType = 1, s.pocCycle = 3; }),
     {Refused(), Refused(), PsSps(176, 144), EsSpsRefused()}},
    {"POC type 1, cycle 15", Sps([](SpsSpec& s) { s.pocType = 1, s.pocCycle = 15; }),
     {Refused(), Refused(), PsSps(176, 144), EsSpsRefused()}},
    {"POC type 1, cycle 16", Sps([](SpsSpec& s) { s.pocType = 1, s.pocCycle = 16; }),
     {Refused(), Refused(), PsSpsRefused(), EsSpsRefused()}},
    {"POC type 2", Sps([](SpsSpec& s) { s.pocType = 2; }),
     {Refused(), Refused(), PsSps(176, 144), EsSpsRefused()}},
    {"POC type 3", Sps([](SpsSpec& s) { s.pocType = 3; }),
     {Refused(), Refused(), PsSpsRefused(), EsSpsRefused()}},
    {"high profile 4:2:0 8 bits", Sps([](SpsSpec& s) { s.profile = 100; }),
     {SpsInfo(176, 144, 0), SpsInfo(176, 144, 0), PsSps(176, 144), EsSps(176, 144, 25)}},
    {"high profile monochrome", Sps([](SpsSpec& s) { s.profile = 100, s.chromaFormat = 0; }),
     {Refused(), Refused(), PsSpsRefused(), EsSpsRefused()}},
    {"high profile 10-bit luma", Sps([](SpsSpec& s) { s.profile = 110, s.bitDepthLuma = 2; }),
     {Refused(), Refused(), PsSpsRefused(), EsSpsRefused()}},
    {"high profile 9-bit chroma", Sps([](SpsSpec& s) { s.profile = 122, s.bitDepthChroma = 1; }),
     {Refused(), Refused(), PsSpsRefused(), EsSpsRefused()}},
    {"high profile bypass", Sps([](SpsSpec& s) { s.profile = 144, s.bypass = 1; }),
     {Refused(), Refused(), PsSpsRefused(), EsSpsRefused()}},
    {"high profile scaling matrix", Sps([](SpsSpec& s) { s.profile = 100, s.scaling = 1; }),
     {Refused(), Refused(), PsSpsRefused(), EsSpsRefused()}},
    {"800x608", Sps([](SpsSpec& s) { s.widthMbs = 50, s.heightMapUnits = 38; }),
     {SpsInfo(800, 600, 0), SpsInfo(800, 600, 0), PsSps(800, 608), EsSps(800, 600, 25)}},
    {"176x128", Sps([](SpsSpec& s) { s.heightMapUnits = 8; }),
     {SpsInfo(176, 120, 0), SpsInfo(176, 120, 0), PsSps(176, 128), EsSps(176, 120, 25)}},
    {"1920x1088", Sps([](SpsSpec& s) { s.widthMbs = 120, s.heightMapUnits = 68; }),
     {SpsInfo(1920, 1080, 0), SpsInfo(1920, 1080, 0), PsSps(1920, 1088), EsSps(1920, 1080, 25)}},
    // Field coding: the correction applies before the doubling.
    {"fields 1920x544", Sps([](SpsSpec& s) { s.widthMbs = 120, s.heightMapUnits = 34, s.frameMbsOnly = 0; }),
     {SpsInfo(1920, 1088, 0, 1), SpsInfo(1920, 1088, 0, 1), PsSps(1920, 1088, 1), EsSps(1920, 1088, 25, 1)}},
    {"fields 800x304", Sps([](SpsSpec& s) { s.widthMbs = 50, s.heightMapUnits = 19, s.frameMbsOnly = 0; }),
     {SpsInfo(800, 608, 0, 1), SpsInfo(800, 608, 0, 1), PsSps(800, 608, 1), EsSps(800, 608, 25, 1)}},
    {"fields with frame/field switching",
     Sps([](SpsSpec& s) { s.frameMbsOnly = 0, s.mbAdaptive = 1; }),
     {Refused(), Refused(), PsSps(176, 288, 1), EsSpsRefused(176, 288, 1)}},
    // 65535 is the largest value of a code of 16 leading zeros.
    {"width code of 16 zeros", Sps([](SpsSpec& s) { s.widthMbs = 65536; }),
     {SpsInfo(1048576, 144, 0), SpsInfo(1048576, 144, 0), PsSps(1048576, 144), EsSps(1048576, 144, 25)}},
};

TEST(VideoHeaderReaders, SpsDifferenceTable) {
  for (const SpsCase& c : kSpsCases) {
    // The unit begins with a four-byte start code and the NAL header, and the readers are handed
    // it from that first byte.
    Bytes sps = test::WriteSpsUnit(c.sps);
    for (int f = 0; f < kForms; ++f) ExpectOut(c.want[f], RunSps(Form(f), sps), c.name, Form(f));
  }
}

// A cut SPS is refused by every form; the ES form keeps what it reached.
TEST(VideoHeaderReaders, SpsCutShort) {
  SpsSpec s;
  // Timing has to be on, so that the end of the unit holds time_scale and the cut below lands
  // inside the VUI, after the size has been read.
  s.vui = 1, s.timing = 1, s.numUnitsInTick = 1, s.timeScale = 50;
  Bytes sps = test::WriteSpsUnit(s);
  Bytes cut(sps.begin(), sps.end() - 5);  // inside time_scale
  ExpectOut(Refused(), RunSps(kRtp, cut), "cut in the timing", kRtp);
  ExpectOut(Refused(), RunSps(kTs, cut), "cut in the timing", kTs);
  // Size and the interlaced flag come before the VUI, so they are already stored. The rate needs
  // the complete time_scale and stays kUntouched.
  ExpectOut(EsSpsRefused(176, 144, 0), RunSps(kEs, cut), "cut in the timing", kEs);
  // PS joins here. At most 8 bytes are given, which hold the start code, NAL header, profile,
  // constraint and level bytes, so not one bit of the size codes is present.
  for (int f = 0; f < kForms; ++f)
    for (uint32_t n = 0; n < 9; ++n)
      EXPECT_EQ(RunSps(Form(f), Bytes(sps.begin(), sps.begin() + n)).accepted, 0) << n;
}

// The forms' ue(v): the RTP, TS and ES forms count at most 16 zeros and take
// the next bit as the one bit; the PS form counts on.
TEST(VideoHeaderReaders, ExpGolombZeroLimit) {
  // A code of z zeros, a one bit and z info bits stands for 2^z - 1 + info. With 3 zeros and info
  // 5 that is 7 + 5 = 12, read in 2 * 3 + 1 = 7 bits.
  struct Case {
    int32_t zeros;
    uint32_t info;
    uint32_t limited, unlimited;
    // Stays at 33 for 17 zeros as for 16, because the limited reader takes 16 zeros, one bit and
    // 16 info bits in both cases.
    uint32_t limitedBits;
  };
  // In the first 17-zero row the limited reader uses up all the zeros, then reads the real one bit
  // and 15 zeros as info, which is 0x8000. In the second row the 15 bits after the one are set as
  // well, giving 0xFFFF. The unlimited reader gets 0x1FFFF plus the info.
  const Case cases[] = {
      {0, 0, 0, 0, 1},
      {3, 5, 12, 12, 7},
      {16, 0xFFFF, 0x1FFFE, 0x1FFFE, 33},
      // 17 zeros: the 17th zero stands for the one bit, then 16 bits.
      {17, 0, 0xFFFF + 0x8000, 0x1FFFF, 33},
      {17, 0x1FFFF, 0xFFFF + 0xFFFF, 0x3FFFE, 33},
  };
  for (const Case& c : cases) {
    test::Jm20BitWriter w;
    w.Code(c.zeros, c.info);
    // Eight further bits follow the code, so a reader that goes on too long still finds data, and
    // the check of pos exposes it.
    w.Put(0x5A, 8);
    Exact d(w.Bytes());
    // Two readers start on the same bytes because each read moves pos, and both forms must begin
    // at bit 0.
    MsbBitReader a(d.p.get(), d.size), b(d.p.get(), d.size);
    EXPECT_EQ(ReadUeLimited(a, kSpsFormRtp.ueZeroLimit), c.limited) << c.zeros;
    EXPECT_EQ(a.pos, c.limitedBits) << c.zeros;
    EXPECT_EQ(ReadUeLimited(b, kSpsFormPs.ueZeroLimit), c.unlimited) << c.zeros;
    EXPECT_EQ(b.pos, uint64_t(2 * c.zeros + 1)) << c.zeros;
  }
  EXPECT_EQ(kSpsFormRtp.ueZeroLimit, 16u);
  EXPECT_EQ(kSpsFormTs.ueZeroLimit, 16u);
  EXPECT_EQ(kSpsFormEs.ueZeroLimit, 16u);
  // A limit of 0 means no limit: with this same constant the loop above expects the full value of
  // a 17-zero code.
  EXPECT_EQ(kSpsFormPs.ueZeroLimit, 0u);
}


TEST(VideoHeaderReaders, Mpeg4Classification) {
  struct Case {
    const char* name;
    Bytes data;
    // For a VOP the top two bits after B6 decide the kind: 0x10 starts with 00 for I, 0x50 with 01
    // for P, 0x80 with 10 for B and 0xC0 with 11 for a sprite. Without that byte the answer is
    // FRAME_KIND_NONE.
    FrameKind kind;
    bool readsVol;  // info filled by the VOL
  };
  Bytes vol = test::WriteVol(VolSpec{});
  const Bytes vop = {0, 0, 1, 0xB6, 0x00, 0x12, 0x34};
  const Case cases[] = {
      {"I-VOP", {0, 0, 1, 0xB6, 0x10}, FRAME_KIND_I, false},
      {"P-VOP", {0, 0, 1, 0xB6, 0x50}, FRAME_KIND_P, false},
      {"B-VOP", {0, 0, 1, 0xB6, 0x80}, FRAME_KIND_B, false},
      {"sprite VOP", {0, 0, 1, 0xB6, 0xC0}, FRAME_KIND_OTHER, false},
      {"VOS, VOL, I-VOP", Cat(Cat({0, 0, 1, 0xB0, 0x01}, vol), vop), FRAME_KIND_I, true},
      {"group of VOP before a P-VOP", Cat({0, 0, 1, 0xB3, 0, 0, 0}, {0, 0, 1, 0xB6, 0x50}), FRAME_KIND_I, false},
      {"four bytes", {0, 0, 1, 0xB6}, FRAME_KIND_NONE, false},
      {"no start code", {0, 1, 1, 0xB6, 0x10}, FRAME_KIND_NONE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exact d(c.data);
    // Both start zeroed here, not at kUntouched, so a zero width or height below means that no VOL
    // was stored.
    VideoHeaderInfo rtpInfo{}, tsInfo{};
    uint32_t got = 0;
    Mpeg4HeaderReader rtp;
    TsMpeg4HeaderReader ts;
    EXPECT_EQ(rtp.Classify(d.p.get(), d.size, &rtpInfo), c.kind);
    EXPECT_EQ(ts.Classify(d.p.get(), d.size, &tsInfo, &got), c.kind);
    bool sequence = c.kind == FRAME_KIND_I && c.data[3] != 0xB6;
    EXPECT_EQ(got, sequence ? 1u : 0u);
    EXPECT_EQ(rtpInfo.width, c.readsVol ? 176u : 0u);
    EXPECT_EQ(tsInfo.height, c.readsVol ? 144u : 0u);
    EXPECT_EQ(rtp.ParseSliceHeader(d.p.get(), d.size, 0), 0);
  }
  EXPECT_EQ(Mpeg4HeaderReader().Classify(nullptr, 10, nullptr), FRAME_KIND_NONE);
}

TEST(VideoHeaderReaders, H264Classification) {
  Bytes sps = test::WriteSpsUnit(SpsSpec{});
  const Bytes aud = {0, 0, 0, 1, 0x09, 0xF0};
  const Bytes slice = {0, 0, 0, 1, 0x41, 0x9A, 0x02};
  struct Case {
    const char* name;
    Bytes data;
    // The expectations part when a delimiter comes first. RTP judges that first unit and answers
    // OTHER, while TS steps over delimiters, even two in a row, and judges what follows. If
    // nothing usable follows, TS answers NONE.
    FrameKind rtp, ts;
    int sequence;  // 0 none, 1 refused, 2 accepted
  };
  const Case cases[] = {
      {"reference slice", slice, FRAME_KIND_P, FRAME_KIND_P, 0},
      {"non-reference slice", {0, 0, 0, 1, 0x01, 0x9E}, FRAME_KIND_B, FRAME_KIND_B, 0},
      {"IDR slice", {0, 0, 0, 1, 0x65, 0x88}, FRAME_KIND_I, FRAME_KIND_I, 0},
      {"SPS", Cat(sps, slice), FRAME_KIND_I, FRAME_KIND_I, 2},
      {"broken SPS", {0, 0, 0, 1, 0x67, 0x42, 0x0F}, FRAME_KIND_I, FRAME_KIND_I, 1},
      {"SEI", {0, 0, 0, 1, 0x06, 0x05}, FRAME_KIND_OTHER, FRAME_KIND_OTHER, 0},
      {"three-byte start code", {0, 0, 1, 0x65, 0x88, 0x00}, FRAME_KIND_NONE, FRAME_KIND_NONE, 0},
      {"delimiter, slice", Cat(aud, slice), FRAME_KIND_OTHER, FRAME_KIND_P, 0},
      {"delimiter, two zeros, IDR", Cat(Cat(aud, {0, 0}), {0, 0, 0, 1, 0x65, 0x88}), FRAME_KIND_OTHER,
       FRAME_KIND_I, 0},
      {"delimiter, SPS", Cat(aud, sps), FRAME_KIND_OTHER, FRAME_KIND_I, 2},
      {"two delimiters, slice", Cat(Cat(aud, aud), slice), FRAME_KIND_OTHER, FRAME_KIND_P, 0},
      {"delimiter alone", aud, FRAME_KIND_OTHER, FRAME_KIND_NONE, 0},
      {"delimiter, 4 bytes", Cat(aud, {0, 0, 0, 1}), FRAME_KIND_OTHER, FRAME_KIND_NONE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exact d(c.data);
    VideoHeaderInfo rtpInfo{}, tsInfo{};
    uint32_t got = 0;
    H264HeaderReader rtp;
    // The TS reader is run through the holder that owns it, so the forwarding of its arguments and
    // result is tested along with it.
    HeaderReaderHolder holder(std::make_unique<TsH264HeaderReader>());
    EXPECT_EQ(rtp.Classify(d.p.get(), d.size, &rtpInfo), c.rtp);
    EXPECT_EQ(holder.Classify(d.p.get(), d.size, &tsInfo, &got), c.ts);
    // got says that an SPS was met, not that it was usable: the broken SPS row also expects 1,
    // while its info stays zero.
    EXPECT_EQ(got, c.sequence ? 1u : 0u);
    bool accepted = c.sequence == 2;
    EXPECT_EQ(tsInfo.width, accepted ? 176u : 0u);
    EXPECT_EQ(tsInfo.bFramesFollow, accepted ? 1u : 0u);
    // Byte 4 is the NAL header behind the four-byte start code. RTP reads an SPS just when it
    // comes first, so in the row with a delimiter before the SPS its info must remain zero
    // although TS fills its own.
    bool rtpReads = accepted && c.data[4] == 0x67;
    EXPECT_EQ(rtpInfo.height, rtpReads ? 144u : 0u);
  }
  // A holder without a reader must answer FRAME_KIND_NONE even for a valid SPS, and leave got as
  // it was.
  HeaderReaderHolder empty;
  uint32_t got = 0;
  EXPECT_FALSE(empty.HoldsReader());
  EXPECT_EQ(empty.Classify(sps.data(), uint32_t(sps.size()), nullptr, &got), FRAME_KIND_NONE);
  EXPECT_EQ(got, 0u);
}

// A slice NAL unit: the start code, nal header, and the fields the
// slice-header readers look at.
Bytes Slice(uint32_t nalHeader, uint32_t sliceType, uint32_t lsb, int32_t fieldPic = -1, bool aud = false) {
  test::Jm20BitWriter w;
  if (aud) {
    w.Put(1, 32);
    w.Put(0x09F0, 16);
  }
  w.Put(1, 32);
  w.Put(nalHeader, 8);
  w.Ue(0);
  w.Ue(sliceType);
  w.Ue(0);
  // No SPS precedes these slices, so the widths of 11 bits here and 14 bits for lsb must equal
  // those the readers assume. Changing either one shifts the lsb they see.
  w.Put(0x2AB, 11);
  // A negative fieldPic leaves the flag out of the stream altogether. A value of 1 writes it
  // followed by a second one-bit flag, and 0 writes the flag alone.
  if (fieldPic >= 0) {
    w.Put(uint32_t(fieldPic), 1);
    if (fieldPic) w.Put(1, 1);
  }
  w.Put(lsb, 14);
  w.Put(0x5, 3);
  return w.Bytes();
}

TEST(VideoHeaderReaders, SliceHeaderReaders) {
  struct Case {
    const char* name;
    Bytes data;
    // Tells the reader whether the field flag is in the stream, so it must be 1 exactly in the
    // rows that pass a fieldPic to Slice. Otherwise lsb would be read from the wrong bit position.
    uint32_t interlaced;
    int32_t rtp, ts;
  };
  const Case cases[] = {
      {"P, lsb 2", Slice(0x41, 0, 2), 0, 0, 0},
      {"P, lsb 3", Slice(0x41, 0, 3), 0, 0, 0},
      {"P, lsb 4", Slice(0x41, 0, 4), 0, 1, 1},
      {"P, lsb 6", Slice(0x41, 0, 6), 0, 1, 1},
      {"P type 5, lsb 6", Slice(0x41, 5, 6), 0, 1, 1},
      {"B", Slice(0x01, 1, 6), 0, -1, -1},
      {"I type 7", Slice(0x65, 7, 6), 0, -1, -1},
      {"P, lsb 512", Slice(0x41, 0, 512), 0, 1, 0},
      {"P, lsb 513", Slice(0x41, 0, 513), 0, 1, 0},
      {"P, lsb 514", Slice(0x41, 0, 514), 0, 1, 1},
      {"field P, lsb 6", Slice(0x41, 0, 6, 1), 1, 1, 1},
      {"frame P of a field stream, lsb 2", Slice(0x41, 0, 2, 0), 1, 0, 0},
      {"delimiter, P, lsb 6", Slice(0x41, 0, 6, -1, true), 0, 1, 1},
      {"cut", Bytes{0, 0, 0, 1, 0x41, 0x9A}, 0, -1, -1},
      {"short", Bytes{0, 0, 0, 1}, 0, -1, -1},
  };
  H264HeaderReader rtp;
  for (const Case& c : cases) {
    Exact d(c.data);
    EXPECT_EQ(rtp.ParseSliceHeader(d.p.get(), d.size, c.interlaced), c.rtp) << c.name;
    EXPECT_EQ(ParseSliceHeaderTs(d.p.get(), d.size, c.interlaced), c.ts) << c.name;
  }
}

TEST(VideoHeaderReaders, ProgramStreamSliceType) {
  const int32_t want[] = {1, 0, 3, -1, -1, 1, 0, 3, -1, -1, -1};
  for (uint32_t type = 0; type < 11; ++type) {
    Bytes s = Slice(0x41, type, 0);
    Exact d(s);
    EXPECT_EQ(GetH264SliceType(d.p.get(), d.size), want[type]) << type;
  }
  // A first_mb_in_slice code longer than 16 zeros is read in full.
  test::Jm20BitWriter w;
  w.Put(1, 32);
  w.Put(0x65, 8);
  // 200001 needs 18 bits, so this code has 17 leading zeros and is 35 bits long. A reader that
  // stopped at 16 zeros would then take the slice type from the wrong place.
  w.Ue(200000);
  w.Ue(7);
  Exact d(w.Bytes());
  EXPECT_EQ(GetH264SliceType(d.p.get(), d.size), 3);
  // Eight bytes leave 24 bits behind the NAL header, which is less than the 35-bit code, so the
  // slice type is out of reach.
  EXPECT_EQ(GetH264SliceType(d.p.get(), 8), -1);
}

TEST(VideoHeaderReaders, HeaderBitLength) {
  EXPECT_EQ(HeaderBitLength(0), 0u);
  EXPECT_EQ(HeaderBitLength(1), 1u);
  EXPECT_EQ(HeaderBitLength(2), 2u);
  // 29999 lies between 2^14 = 16384 and 2^15 = 32768, hence 15 bits. It is also the highest
  // increment below a resolution of 30000.
  EXPECT_EQ(HeaderBitLength(29999), 15u);
  EXPECT_EQ(HeaderBitLength(0xFFFFFFFF), 32u);
}

// Every reader over every prefix and every one-byte change of every case:
// nothing is read past the end (under ASan), and no answer leaves its set.
TEST(VideoHeaderReaders, NoReadPastTheEnd) {
  std::vector<Bytes> inputs;
  for (const VolCase& c : kVolCases) inputs.push_back(test::WriteVol(c.vol));
  for (const SpsCase& c : kSpsCases) inputs.push_back(test::WriteSpsUnit(c.sps));
  inputs.push_back(Slice(0x41, 0, 6, -1, true));
  Mpeg4HeaderReader m4;
  H264HeaderReader h4;
  TsMpeg4HeaderReader tm4;
  TsH264HeaderReader th4;
  for (const Bytes& full : inputs) {
    for (size_t n = 0; n <= full.size(); ++n) {
      Bytes cut(full.begin(), full.begin() + n);
      // The last pass, with flip equal to the size, changes nothing, so each prefix is also read
      // as it is. This also gives the empty prefix its one pass.
      for (size_t flip = 0; flip <= cut.size(); ++flip) {
        Bytes b = cut;
        if (flip < b.size()) b[flip] ^= 0x80;
        Exact d(b);
        VideoHeaderInfo info;
        // The four outputs have no initial value because nothing below looks at them; just the
        // return values are checked.
        uint32_t got = 0, w, h, il, r;
        H264SpsSize ps;
        Mpeg4VolSize pv;
        // The cast to unsigned turns a negative kind into a huge number, so a single upper bound
        // checks both ends of the range.
        EXPECT_LE(uint32_t(m4.Classify(d.p.get(), d.size, &info)), 4u);
        EXPECT_LE(uint32_t(h4.Classify(d.p.get(), d.size, &info)), 4u);
        EXPECT_LE(uint32_t(tm4.Classify(d.p.get(), d.size, &info, &got)), 4u);
        EXPECT_LE(uint32_t(th4.Classify(d.p.get(), d.size, &info, &got)), 4u);
        EXPECT_GE(h4.ParseSliceHeader(d.p.get(), d.size, 1), -1);
        EXPECT_GE(ParseSliceHeaderTs(d.p.get(), d.size, 0), -1);
        EXPECT_GE(GetH264SliceType(d.p.get(), d.size), -1);
        EXPECT_LE(ParseH264Sps(&ps, d.p.get(), d.size), 1);
        EXPECT_LE(ParseMpeg4Vol(&pv, d.p.get(), d.size), 1);
        EXPECT_LE(Mpeg4EsParser::ReadVol(d.p.get(), d.size, &w, &h, &r), 1);
        EXPECT_LE(H264EsParser::ReadSps(d.p.get(), d.size, &w, &h, &il, &r), 1);
      }
    }
  }
}

}  // namespace
}  // namespace nqmvr
