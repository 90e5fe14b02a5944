// The movie command: a video file played over the whole window, its picture
// fitted with the aspect ratio kept, until it ends or a key or a click stops it.
// Leans on the media resolver, the platform's video player and the frame's pump.
#pragma once

class RtString;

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

// Plays file (found through the video archive) once, or with loop set again and
// again, until a character is typed or a mouse button pressed. 0 after playback
// (or a refused start), 3 when the file cannot be found or opened.
int PlayMovie(const RtString& file, int loop);
void PlayMovieLooped(const RtString& file);
void PlayMovieOnce(const RtString& file);
