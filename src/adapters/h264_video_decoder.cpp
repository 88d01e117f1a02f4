// The H.264 video adapter.
#include "adapters/h264_video_decoder.h"

#include <cstring>
#include <new>

#include "adapters/adapter_factory.h"
#include "adapters/field_rebuild.h"
#include "adapters/video_picture_output.h"
#include "codec/h264/avc_decoder.h"
#include "codec/h264v/h264dec.h"
#include "common/component_maker.h"
#include "common/cpu_level.h"
#include "common/debug_trace.h"
#include "common/mmx_state.h"

namespace nqmvr {
namespace {

// Entry points of a decoder whose functions take their own context type.
template <typename Context, void (*GetMemSize)(H264DecParam*), Context* (*Create)(H264DecParam*),
          void (*Destroy)(Context*), int (*SetB)(Context*, int),
          int (*DecodeToBuffer)(Context*, uint8_t*, uint32_t, uint32_t, uint8_t*)>
constexpr H264DecoderEntryPoints MakeEntryPoints() {
  return {
      GetMemSize,
      [](H264DecParam* p) -> void* { return Create(p); },
      [](void* c) { Destroy(static_cast<Context*>(c)); },
      [](void* c, int n) { return SetB(static_cast<Context*>(c), n); },
      [](void* c, uint8_t* group, uint32_t length, uint32_t mode, uint8_t* buffer) {
        return DecodeToBuffer(static_cast<Context*>(c), group, length, mode, buffer);
      },
  };
}

constexpr H264DecoderEntryPoints kConstrained =
    MakeEntryPoints<AvcContext, AVC_GetMemSize, AVC_Create, AVC_Destroy, AVC_SetBDecodeNum,
                    AVC_DecodeGroupToBuffer>();
constexpr H264DecoderEntryPoints kVariant =
    MakeEntryPoints<H264DecContext, H264Dec_GetMemSize, H264Dec_Create, H264Dec_Destroy,
                    SetBDecodeNum, H264Dec_DecodeGroupToBuffer>();

// B frames the group mode announces after the anchor.
uint32_t AnnouncedBFrames(uint32_t groupMode) {
  if (groupMode == GROUP_MODE_ANCHOR_1B) return 1;
  if (groupMode == GROUP_MODE_ANCHOR_2B) return 2;
  return 0;
}

// The group holds every block its mode announces, each FrameHeader and its
// payload inside the `length` bytes handed over.
bool GroupRecordsFit(const uint8_t* data, uint32_t length, const VideoFrameInfo* info) {
  const uint32_t records = 1 + AnnouncedBFrames(info->groupMode);
  if (info->blockCount < records) return false;
  uint64_t offset = 0;
  for (uint32_t i = 0; i < records; ++i) {
    if (offset + FrameHeader::kSize > length) return false;
    offset += FrameHeader::kSize + uint64_t(load_le32(data + offset + 16));
    if (offset > length) return false;
  }
  return true;
}

uint64_t PictureBytes(uint32_t w, uint32_t h) { return uint64_t(w) * h * 3 / 2; }

}  // namespace

const H264DecoderEntryPoints& ConstrainedH264Decoder() { return kConstrained; }
const H264DecoderEntryPoints& VariantH264Decoder() { return kVariant; }

bool IsValidVideoInfo(const VideoFrameInfo* info) {
  return info->blockCount >= 1 && info->blockCount <= 3 && info->groupMode >= GROUP_MODE_KEY &&
         info->groupMode <= GROUP_MODE_ANCHOR_2B && info->height >= 64 && info->width >= 96 &&
         info->width <= kH264MaxWidth && info->height <= kH264MaxHeight;
}

H264VideoDecoder::H264VideoDecoder() : H264VideoDecoder(kConstrained, kVariant) {}

H264VideoDecoder::H264VideoDecoder(const H264DecoderEntryPoints& constrained,
                                   const H264DecoderEntryPoints& variant)
    : constrainedEntry_(&constrained), variantEntry_(&variant) {}

H264VideoDecoder::~H264VideoDecoder() { DestroyDecoder(); }

const H264DecoderEntryPoints& H264VideoDecoder::EntryPointsFor(uint32_t variant) const {
  return variant == H264_VARIANT_CONSTRAINED ? *constrainedEntry_ : *variantEntry_;
}

bool H264VideoDecoder::FormatChanged(const VideoFrameInfo* info) const {
  return info->width != infoCopy_.width || info->height != infoCopy_.height ||
         info->interlaced != infoCopy_.interlaced || info->fieldRebuild != infoCopy_.fieldRebuild;
}

DecodeResult H264VideoDecoder::Decode(const uint8_t* data, uint32_t length,
                                      const VideoFrameInfo* info) {
  if (!data || !info || !IsValidVideoInfo(info) || !GroupRecordsFit(data, length, info))
    return NQ_ERR_BAD_ARGUMENT;
  if (info->groupMode == GROUP_MODE_KEY) gotKey_ = 1;
  if (!gotKey_) return NQ_ERR_NOT_READY;
  variant_ = info->variant;

  // A new format, no decoder after a failed creation, or a variant served
  // by the other decoder: create the decoder anew.
  if (FormatChanged(info) || !decoder_ || decoderEntry_ != &EntryPointsFor(variant_)) {
    DecodeResult r = CreateDecoder(info);
    if (r != NQ_OK) return r;
    decoderEntry_->setBDecodeNum(decoder_, 2 - int(throwB_));
  }
  infoCopy_ = *info;

  const int pictures = DecodeGroup(data, length, info->groupMode);
  pending_ = uint32_t(pictures);
  infoCopy_.blockCount = pending_;
  if (pending_ == 0) {
    // A key group that fails closes the latch again.
    if (info->groupMode == GROUP_MODE_KEY) gotKey_ = 0;
    return NQ_ERR_NEED_MORE_DATA;
  }
  if (info->fieldRebuild) RebuildFields();
  return NQ_OK;
}

int H264VideoDecoder::DecodeGroup(const uint8_t* data, uint32_t length, uint32_t groupMode) {
  // The parsers hand over a group inside their own writable buffer; the
  // decoders unescape payloads in place.
  uint8_t* group = const_cast<uint8_t*>(data);
  // The decoders' MMX routines leave the register state dirty.
  const bool mmx = param_.cpuLevel != 0;
  if (mmx) ClearMmxState();
  int pictures = 0;
  try {
    pictures = decoderEntry_->decodeGroupToBuffer(decoder_, group, length, groupMode,
                                                  outputBuffer_.data());
  } catch (...) {
    DebugTrace("Morvane: H264 decode fatal error!\n");
    pictures = 0;
  }
  if (mmx) ClearMmxState();
  // More pictures than the group can hold would point past the buffer.
  if (pictures < 1 || uint32_t(pictures) > 1 + AnnouncedBFrames(groupMode)) return 0;
  return pictures;
}

void H264VideoDecoder::RebuildFields() {
  if (scratchPicture_.empty()) return;
  const uint32_t w = infoCopy_.width, h = infoCopy_.height;
  const size_t bytes = size_t(PictureBytes(w, h));
  for (uint32_t k = 0; k < pending_; ++k) {
    uint8_t* picture = outputBuffer_.data() + k * bytes;
    if (DeinterlacePicture(scratchPicture_.data(), picture, w, h, 0, int(param_.cpuLevel)))
      std::memcpy(picture, scratchPicture_.data(), bytes);
  }
}

DecodeResult H264VideoDecoder::CreateDecoder(const VideoFrameInfo* info) {
  if (AllocateAndCreate(info)) return NQ_OK;
  DestroyDecoder();
  return NQ_ERR_NO_MEMORY;
}

bool H264VideoDecoder::AllocateAndCreate(const VideoFrameInfo* info) {
  DestroyDecoder();
  param_.cpuLevel = 0;
  GetCpuLevel(-1, &param_.cpuLevel);
  param_.width = info->width;
  param_.height = info->height;
  param_.interlaced = info->interlaced;
  param_.deblockB = 1;
  param_.memory = nullptr;
  param_.memSize = 0;

  const H264DecoderEntryPoints& entry = EntryPointsFor(variant_);
  entry.getMemSize(&param_);
  if (param_.memSize == 0 || !memory_.reset(param_.memSize)) return false;
  param_.memory = memory_.data();
  const uint64_t picture = PictureBytes(info->width, info->height);
  if (!outputBuffer_.reset(size_t(3 * picture))) return false;
  if (info->fieldRebuild && !scratchPicture_.reset(size_t(picture))) return false;
  decoder_ = entry.create(&param_);
  if (!decoder_) return false;
  decoderEntry_ = &entry;
  return true;
}

DecodeResult H264VideoDecoder::DestroyDecoder() {
  if (decoder_) decoderEntry_->destroy(decoder_);
  decoder_ = nullptr;
  decoderEntry_ = nullptr;
  // Pictures still pending lived in the buffer that goes now.
  pending_ = 0;
  scratchPicture_.release();
  outputBuffer_.release();
  memory_.release();
  param_.memory = nullptr;
  return NQ_OK;
}

DecodeResult H264VideoDecoder::GetFrame(DecodedFrame* out, uint32_t* pending) {
  if (!out || !pending) return NQ_ERR_BAD_ARGUMENT;
  if (pending_ == 0) {
    *pending = 0;
    return NQ_ERR_NOT_READY;
  }
  const VideoFrameInfo& info = infoCopy_;
  const uint32_t k = info.blockCount - pending_;
  const uint32_t bytes = uint32_t(PictureBytes(info.width, info.height));
  WriteVideoPictureFrame(info, k, outputBuffer_.data() + size_t(k) * bytes, bytes, out);
  pending_ -= 1;
  *pending = pending_;
  return NQ_OK;
}

DecodeResult H264VideoDecoder::SetThrowBFrameNum(uint32_t count, uint32_t* previous) {
  if (!previous || count > 2) return NQ_ERR_BAD_ARGUMENT;
  *previous = throwB_;
  if (count != throwB_) {
    if (decoder_) decoderEntry_->setBDecodeNum(decoder_, 2 - int(count));
    throwB_ = count;
  }
  return NQ_OK;
}

DecodeResult H264VideoDecoder::ClearBuffer() {
  pending_ = 0;
  gotKey_ = 0;
  return NQ_OK;
}

DecodeResult MakeH264VideoDecoder(std::unique_ptr<VideoDecoder>& out) {
  return MakeComponent<H264VideoDecoder>(out);
}

}  // namespace nqmvr
