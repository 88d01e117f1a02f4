/* Reference side of bench/jpeg.sh: one JPEG (4:2:0, dimensions multiples of
 * 16) decoded by libjpeg with the accurate integer IDCT into raw planes, no
 * upsampling and no colour conversion, written as Y, Cr, Cb like
 * `nqmvr-codec jpeg`. Usage: jpeg_raw_ref IN.jpg OUT.yuv */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <jpeglib.h>

int main(int argc, char **argv) {
  struct jpeg_decompress_struct cinfo;
  struct jpeg_error_mgr jerr;
  FILE *in, *out;
  unsigned char *planes[3];
  JSAMPROW rows[3][16];
  JSAMPARRAY data[3];
  unsigned w, h, c, r;
  if (argc != 3) return 2;
  in = fopen(argv[1], "rb");
  if (!in) return 1;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, in);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.raw_data_out = TRUE;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&cinfo);
  w = cinfo.output_width;
  h = cinfo.output_height;
  if (cinfo.num_components != 3 || w % 16 || h % 16) return 1;
  planes[0] = malloc((size_t)w * h);
  planes[1] = malloc((size_t)w * h / 4);
  planes[2] = malloc((size_t)w * h / 4);
  for (c = 0; c < 3; ++c) data[c] = rows[c];
  while (cinfo.output_scanline < h) {
    unsigned y = cinfo.output_scanline;
    for (r = 0; r < 16; ++r) rows[0][r] = planes[0] + (size_t)(y + r) * w;
    for (r = 0; r < 8; ++r) {
      rows[1][r] = planes[1] + (size_t)(y / 2 + r) * (w / 2);
      rows[2][r] = planes[2] + (size_t)(y / 2 + r) * (w / 2);
    }
    jpeg_read_raw_data(&cinfo, data, 16);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  fclose(in);
  out = fopen(argv[2], "wb");
  if (!out) return 1;
  fwrite(planes[0], 1, (size_t)w * h, out);
  fwrite(planes[2], 1, (size_t)w * h / 4, out); /* Cr */
  fwrite(planes[1], 1, (size_t)w * h / 4, out); /* Cb */
  fclose(out);
  return 0;
}
