/* A program built against an installed nqmvr: decodes a stream file and
 * prints how many pictures and sound blocks came out. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <nqmvr.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: decode_sample STREAM\n");
        return 2;
    }
    FILE *f = fopen(argv[1], "rb");
    if (!f) {
        perror(argv[1]);
        return 1;
    }
    unsigned char header[NQ_MVR_HEADER_SIZE];
    /* A short read counts as failure, because the handle is created from a complete header. The
       stream data proper starts right behind it. */
    if (fread(header, 1, sizeof header, f) != sizeof header) {
        fprintf(stderr, "%s: no header\n", argv[1]);
        fclose(f);
        return 1;
    }
    NQ_MVR_Handle *h = NULL;
    if (!NQ_MVR_CreateHandle(header, 0, 0, &h)) {
        fprintf(stderr, "%s: header refused\n", argv[1]);
        fclose(f);
        return 1;
    }
    unsigned pictures = 0, sound = 0;
    unsigned char piece[4096];
    size_t n;
    while ((n = fread(piece, 1, sizeof piece, f)) > 0) {
        /* The last piece is usually shorter than the buffer, so n is passed and not its size. A
           refusal just leaves the loop, so the cleanup and the summary below still run. */
        if (!NQ_MVR_InputData(h, piece, (uint32_t)n)) {
            fprintf(stderr, "input refused\n");
            break;
        }
        DecodedFrame frame;
        memset(&frame, 0, sizeof frame);
        /* One piece may complete several frames or none, so frames are drained until the call
           reports no more before further data is read. */
        while (NQ_MVR_GetOneFrame(h, &frame)) {
            if (frame.kind == NQ_MVR_FRAME_VIDEO) pictures++;
            if (frame.kind == NQ_MVR_FRAME_AUDIO) sound++;
        }
    }
    fclose(f);
    NQ_MVR_DestroyHandle(h);
    printf("nqmvr %s: %u pictures, %u sound blocks\n", NQ_MVR_VERSION_STRING, pictures, sound);
    /* Sound alone does not count as success. */
    return pictures > 0 ? 0 : 1;
}
