/* Writes a QuickTime VR object movie with libquicktime's own QTVR writer, on
 * its public lqt_qtvr_* API, so that readers can be tried on files that no
 * ovix code wrote. Frame i of the COLUMNS x ROWS views is a left-to-right
 * ramp on a colour of its own (see FramePixel), so a decoded view can be
 * matched with the frame it came from.
 *
 * Usage: lqt_object_writer OUT FOURCC COLUMNS ROWS WIDTH HEIGHT
 *                          MINPAN MAXPAN DEFPAN MINTILT MAXTILT DEFTILT
 *                          MINFOV MAXFOV DEFFOV MOVIETYPE
 *                          [TIMESCALE FRAMEDURATION VIEWDURATION]
 * FOURCC picks the codec: jpeg, png or raw. The track counts TIMESCALE ticks
 * a second (default 24), each frame lasting FRAMEDURATION of them (default
 * 1); the object's VIEWDURATION is given to libquicktime as it is (default
 * 25, one frame of 1/24 s in the movie's 600 a second).
 */

#include <lqt/colormodels.h>
#include <lqt/lqt.h>
#include <lqt/lqt_qtvr.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Channel c (0 red, 1 green, 2 blue) of pixel x of frame `frame`. */
static unsigned char FramePixel(int frame, int x, int width, int c) {
  static const int kBase[3] = {37, 91, 173};
  if (c == 0) return (unsigned char)(x * 255 / (width > 1 ? width - 1 : 1));
  return (unsigned char)((kBase[c] * (frame + 1)) % 256);
}

int main(int argc, char** argv) {
  quicktime_t* file;
  lqt_codec_info_t** codecs;
  unsigned char** rows;
  int columns, rows_, width, height, frames, i, x, y;
  int rowspan = 0, rowspanUv = 0;
  int timeScale = 24, frameDuration = 1, viewDuration = 25;
  char fourcc[5] = {0};

  if (argc != 17 && argc != 20) {
    fprintf(stderr,
            "usage: lqt_object_writer OUT FOURCC COLUMNS ROWS WIDTH HEIGHT "
            "MINPAN MAXPAN DEFPAN MINTILT MAXTILT DEFTILT MINFOV MAXFOV DEFFOV MOVIETYPE "
            "[TIMESCALE FRAMEDURATION VIEWDURATION]\n");
    return 2;
  }
  strncpy(fourcc, argv[2], 4);
  while (strlen(fourcc) < 4) strcat(fourcc, " ");
  columns = atoi(argv[3]);
  rows_ = atoi(argv[4]);
  width = atoi(argv[5]);
  height = atoi(argv[6]);
  frames = columns * rows_;
  if (argc == 20) {
    timeScale = atoi(argv[17]);
    frameDuration = atoi(argv[18]);
    viewDuration = atoi(argv[19]);
  }

  file = quicktime_open(argv[1], 0, 1);
  if (!file) {
    fprintf(stderr, "libquicktime cannot create %s\n", argv[1]);
    return 1;
  }
  codecs = lqt_find_video_codec(fourcc, 1);
  if (!codecs || !codecs[0]) {
    fprintf(stderr, "libquicktime has no encoder for '%s'\n", fourcc);
    return 1;
  }
  lqt_add_video_track(file, width, height, frameDuration, timeScale, codecs[0]);
  lqt_destroy_codec_info(codecs);
  lqt_set_cmodel(file, 0, BC_RGB888);

  lqt_qtvr_set_type(file, QTVR_OBJ, width, height, viewDuration, timeScale, 0);
  lqt_qtvr_set_columns(file, columns);
  lqt_qtvr_set_rows(file, rows_);
  lqt_qtvr_set_pan(file, (float)atof(argv[7]), (float)atof(argv[8]), (float)atof(argv[9]));
  lqt_qtvr_set_tilt(file, (float)atof(argv[10]), (float)atof(argv[11]), (float)atof(argv[12]));
  lqt_qtvr_set_fov(file, (float)atof(argv[13]), (float)atof(argv[14]), (float)atof(argv[15]));
  lqt_qtvr_set_movietype(file, atoi(argv[16]));

  rows = lqt_rows_alloc(width, height, BC_RGB888, &rowspan, &rowspanUv);
  for (i = 0; i < frames; ++i) {
    for (y = 0; y < height; ++y)
      for (x = 0; x < width; ++x) {
        rows[y][3 * x + 0] = FramePixel(i, x, width, 0);
        rows[y][3 * x + 1] = FramePixel(i, x, width, 1);
        rows[y][3 * x + 2] = FramePixel(i, x, width, 2);
      }
    if (lqt_encode_video(file, rows, 0, (int64_t)i * frameDuration) != 0) {
      fprintf(stderr, "libquicktime cannot encode frame %d\n", i);
      return 1;
    }
  }
  lqt_rows_free(rows);
  return quicktime_close(file) == 0 ? 0 : 1;
}
