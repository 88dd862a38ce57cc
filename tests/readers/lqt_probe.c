/* Opens a movie with libquicktime and prints what a QuickTime VR reader makes
 * of it, one "key value..." line each:
 *
 *   qtvr <lqt_is_qtvr>   (QTVR_OBJ, 3, is an object movie)
 *   tracks <QTVR track> <object track> <image track>   (libquicktime's indices)
 *   movietype <controller type of the object>
 *   rows, columns, pan, tilt, fov (min max default), video <width height frames>
 *   frame <index> <decoded: 1 or 0>, one line per frame of the image track
 *
 * With a second argument, every decoded frame is also written there as
 * frame<index>.ppm (binary RGB).
 *
 * Usage: lqt_probe MOVIE [FRAME_DIRECTORY]
 */

#include <lqt/lqt.h>
#include <lqt/lqt_qtvr.h>
#include <lqt/colormodels.h>

#include <stdio.h>
#include <stdlib.h>

static int WritePpm(const char* directory, int index, unsigned char** rows, int width, int height) {
  char path[4096];
  FILE* out;
  int y;
  snprintf(path, sizeof path, "%s/frame%d.ppm", directory, index);
  out = fopen(path, "wb");
  if (!out) return 0;
  fprintf(out, "P6\n%d %d\n255\n", width, height);
  for (y = 0; y < height; ++y) fwrite(rows[y], 3, (size_t)width, out);
  return fclose(out) == 0;
}

int main(int argc, char** argv) {
  quicktime_t* file;
  float min = 0, max = 0, def = 0, ignored = 0;
  int track, width, height;
  long frames, i;
  unsigned char** rows;
  int rowspan = 0, rowspanUv = 0;

  if (argc < 2) {
    fprintf(stderr, "usage: lqt_probe MOVIE [FRAME_DIRECTORY]\n");
    return 2;
  }
  file = quicktime_open(argv[1], 1, 0);
  if (!file) {
    fprintf(stderr, "libquicktime cannot open %s\n", argv[1]);
    return 1;
  }

  printf("qtvr %d\n", lqt_is_qtvr(file));
  printf("tracks %d %d %d\n", lqt_qtvr_get_qtvr_track(file), lqt_qtvr_get_object_track(file),
         lqt_qtvr_get_image_track(file));
  printf("movietype %d\n", lqt_qtvr_get_movietype(file));
  printf("rows %d\n", lqt_qtvr_get_rows(file));
  printf("columns %d\n", lqt_qtvr_get_columns(file));
  /* libquicktime 1.2.4 stores the default of pan and tilt through the
   * maximum's pointer: read the maximum without asking for the default, then
   * the default alone through the maximum's place. */
  lqt_qtvr_get_pan(file, &min, &max, NULL);
  lqt_qtvr_get_pan(file, NULL, &def, &ignored);
  printf("pan %g %g %g\n", min, max, def);
  lqt_qtvr_get_tilt(file, &min, &max, NULL);
  lqt_qtvr_get_tilt(file, NULL, &def, &ignored);
  printf("tilt %g %g %g\n", min, max, def);
  lqt_qtvr_get_fov(file, &min, &max, &def);
  printf("fov %g %g %g\n", min, max, def);

  if (quicktime_video_tracks(file) < 1) {
    printf("video none\n");
    quicktime_close(file);
    return 0;
  }
  track = 0;
  width = quicktime_video_width(file, track);
  height = quicktime_video_height(file, track);
  frames = quicktime_video_length(file, track);
  printf("video %d %d %ld\n", width, height, frames);
  if (!quicktime_supported_video(file, track)) {
    printf("codec unsupported\n");
    quicktime_close(file);
    return 0;
  }
  lqt_set_cmodel(file, track, BC_RGB888);
  rows = lqt_rows_alloc(width, height, BC_RGB888, &rowspan, &rowspanUv);
  for (i = 0; i < frames; ++i) {
    const int decoded = lqt_decode_video(file, rows, track) == 0;
    printf("frame %ld %d\n", i, decoded);
    if (decoded && argc > 2 && !WritePpm(argv[2], (int)i, rows, width, height)) {
      fprintf(stderr, "cannot write frame %ld to %s\n", i, argv[2]);
      lqt_rows_free(rows);
      quicktime_close(file);
      return 1;
    }
  }
  lqt_rows_free(rows);
  quicktime_close(file);
  return 0;
}
