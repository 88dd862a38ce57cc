/* The start of a plain C program that links libjpeg: the yardstick of
 * bench/start.sh. It makes and frees a decompressor, so that the library is
 * really bound, and prints one line. */
#include <stdio.h>

#include <jpeglib.h>

int main(void) {
  struct jpeg_decompress_struct info;
  struct jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_destroy_decompress(&info);
  printf("libjpeg %d\n", JPEG_LIB_VERSION);
  return 0;
}
