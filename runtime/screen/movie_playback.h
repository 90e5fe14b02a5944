// The movie command's picture placement (the command itself is declared in
// commands.h): a video fitted to the window with its aspect ratio kept.
#pragma once

// Where a picture of sourceWidth x sourceHeight goes in a client area of
// clientWidth x clientHeight: as large as fits, centred. A source without a
// picture (a side of 0 or less) gets an empty rectangle at the centre.
struct MovieRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
MovieRect FitMovieRect(int sourceWidth, int sourceHeight, int clientWidth, int clientHeight);
