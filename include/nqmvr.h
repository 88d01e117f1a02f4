/* nqmvr: decodes the audio and video of recorded media streams.
 *
 * A handle is opened from the stream's 40-byte media-file header; stream
 * bytes are pushed in pieces of any size and decoded frames are pulled out
 * one at a time: pictures as planar 8-bit YUV 4:2:0 (planes in the order
 * Y, Cr, Cb) and sound as signed 16-bit PCM.
 *
 * Every function answers 1 on success and 0 on failure (NQ_MVR_SetThrowBFrameNum
 * answers the previous count, or -1); NQ_MVR_GetLastError tells why the last
 * failing call on a handle failed. All calls are serialised by one process-wide
 * lock, so handles may be used from any thread.
 */
#ifndef NQMVR_H
#define NQMVR_H

#include <stdint.h>

/* The version of this header and of the library built with it. */
#define NQ_MVR_VERSION_MAJOR 1
#define NQ_MVR_VERSION_MINOR 0
#define NQ_MVR_VERSION_PATCH 0
#define NQ_MVR_VERSION_STRING "1.0.0"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#  if defined(NQMVR_STATIC)
#    define NQ_MVR_API
#  elif defined(NQMVR_BUILDING)
#    define NQ_MVR_API __declspec(dllexport)
#  else
#    define NQ_MVR_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define NQ_MVR_API __attribute__((visibility("default")))
#else
#  define NQ_MVR_API
#endif

/* The media-file header: 40 bytes, little-endian. */
#define NQ_MVR_HEADER_SIZE            40
#define NQ_MVR_HEADER_MAGIC_OFFSET     0  /* "QZVR"; older forms "4NQH", "4NQM" */
#define NQ_MVR_HEADER_SYSTEM_OFFSET    8  /* u16 system format (current form) */
#define NQ_MVR_HEADER_VIDEO_OFFSET    10  /* u16 video format (current form) */
#define NQ_MVR_HEADER_AUDIO_OFFSET    12  /* u16 audio format (current form) */
#define NQ_MVR_HEADER_CHANNELS_OFFSET 14  /* u8 audio channels */
#define NQ_MVR_HEADER_SAMPLE_RATE_OFFSET 16 /* u32 audio sample rate */
#define NQ_MVR_HEADER_BIT_RATE_OFFSET 20  /* u32 audio bit rate */

/* System formats (containers). */
#define NQ_MVR_SYSTEM_ELEMENTARY   0
#define NQ_MVR_SYSTEM_GROUP        1
#define NQ_MVR_SYSTEM_PROGRAM      2
#define NQ_MVR_SYSTEM_TRANSPORT    3
#define NQ_MVR_SYSTEM_RTP          4

/* Video formats. */
#define NQ_MVR_VIDEO_H264_VARIANT  0x0001
#define NQ_MVR_VIDEO_H264          0x0100
#define NQ_MVR_VIDEO_MPEG4         0x0003
#define NQ_MVR_VIDEO_MJPEG         0x0004

/* Audio formats. */
#define NQ_MVR_AUDIO_G711_ULAW     0x7110
#define NQ_MVR_AUDIO_G711_ALAW     0x7111
#define NQ_MVR_AUDIO_G7221_1       0x1011
#define NQ_MVR_AUDIO_G7221_2       0x1012
#define NQ_MVR_AUDIO_G7221_3       0x1013
#define NQ_MVR_AUDIO_G7221         0x7221
#define NQ_MVR_AUDIO_MPEG          0x2000

/* Error numbers reported by NQ_MVR_GetLastError. */
enum NQ_MVR_ErrorNumber {
    NQ_MVR_ERROR_NONE = 0,
    NQ_MVR_ERROR_BAD_ARGUMENT = 1,   /* a null or out-of-range argument */
    NQ_MVR_ERROR_NOT_READY = 2,      /* an object missing or calls out of order */
    NQ_MVR_ERROR_NO_MEMORY = 3,      /* an allocation failed */
    NQ_MVR_ERROR_UNSUPPORTED = 6,    /* a format or operation the handle does not support */
    NQ_MVR_ERROR_BUFFER_FULL = 10,   /* the input buffer cannot take the bytes */
    NQ_MVR_ERROR_NEED_MORE_DATA = 11, /* no complete frame buffered */
    NQ_MVR_ERROR_INVALID_HANDLE = 12 /* the handle check failed */
};

/* Frame kinds. */
#define NQ_MVR_FRAME_AUDIO 0
#define NQ_MVR_FRAME_VIDEO 1

/* One decoded picture or audio block. 64 bytes. `data` points into the
 * handle's own buffers and stays valid until the next NQ_MVR_GetOneFrame or
 * NQ_MVR_DestroyHandle on that handle. `reserved` and `dayOfWeek` are never
 * written. */
typedef struct DecodedFrame {
    uint32_t kind;          /* NQ_MVR_FRAME_VIDEO or NQ_MVR_FRAME_AUDIO */
    unsigned char *data;    /* picture: Y, Cr, Cb planes; audio: PCM */
    uint32_t format0;       /* picture: width;  audio: channels */
    uint32_t format1;       /* picture: height; audio: bits per sample */
    uint32_t format2;       /* picture: frames per second; audio: sample rate */
    uint32_t dataLength;    /* bytes at data */
    int32_t frameNumber;    /* picture number, -1 for audio */
    uint32_t timeStampMs;
    unsigned char reserved[24 - 2 * sizeof(void *)];
    uint16_t year;
    uint16_t month;
    uint16_t dayOfWeek;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t millisecond;
} DecodedFrame;

/* An opaque handle: a token the library issues, never the address of an
 * object. A destroyed handle stays invalid for good. */
typedef struct NQ_MVR_Handle NQ_MVR_Handle;

NQ_MVR_API int NQ_MVR_CreateHandle(const unsigned char *header, uint32_t reserved,
                                   uint32_t bufferSize, NQ_MVR_Handle **handle);
NQ_MVR_API int NQ_MVR_InputData(NQ_MVR_Handle *handle, const unsigned char *data,
                                uint32_t length);
NQ_MVR_API int NQ_MVR_GetOneFrame(NQ_MVR_Handle *handle, DecodedFrame *frame);
NQ_MVR_API int NQ_MVR_GetLastError(NQ_MVR_Handle *handle, uint32_t *error);
NQ_MVR_API int NQ_MVR_SetThrowBFrameNum(NQ_MVR_Handle *handle, uint32_t count);
NQ_MVR_API int NQ_MVR_SetSkipAudio(NQ_MVR_Handle *handle, uint32_t flag);
NQ_MVR_API int NQ_MVR_SetSkipVideo(NQ_MVR_Handle *handle, uint32_t flag);
NQ_MVR_API int NQ_MVR_SetSecretKey(NQ_MVR_Handle *handle, uint32_t mode,
                                   const unsigned char *key, int32_t keyBits);
NQ_MVR_API int NQ_MVR_ClearBuffer(NQ_MVR_Handle *handle);
NQ_MVR_API int NQ_MVR_DestroyHandle(NQ_MVR_Handle *handle);

#ifdef __cplusplus
}
#endif

#endif /* NQMVR_H */
