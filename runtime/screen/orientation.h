// The four screen orientations and their maps between the logical screen and the
// window. Orientation 1 and 3 turn the screen by a quarter (the logical screen is
// height wide and width tall), 2 turns it upside down; any other value acts as 0.
// width and height are the window's size in pixels.
#pragma once

// True for the quarter turns, where the logical screen's sides are swapped.
constexpr bool OrientationSwapsSides(int orientation) { return orientation == 1 || orientation == 3; }

// A logical point to the window point it shows at.
inline void OrientPoint(int orientation, int width, int height, int x, int y, int& outX, int& outY) {
  switch (orientation) {
    case 1:
      outX = width - 1 - y;
      outY = x;
      break;
    case 2:
      outX = width - 1 - x;
      outY = height - 1 - y;
      break;
    case 3:
      outX = y;
      outY = height - 1 - x;
      break;
    default:
      outX = x;
      outY = y;
  }
}

// A logical movement to the window movement it makes.
inline void OrientDelta(int orientation, int dx, int dy, int& outX, int& outY) {
  switch (orientation) {
    case 1:
      outX = -dy;
      outY = dx;
      break;
    case 2:
      outX = -dx;
      outY = -dy;
      break;
    case 3:
      outX = dy;
      outY = -dx;
      break;
    default:
      outX = dx;
      outY = dy;
  }
}

// A logical rectangle to the window: its corner point as OrientPoint, its size
// turned (a negative side runs left or up from the corner).
inline void OrientRect(int orientation, int width, int height, int x, int y, int w, int h, int& outX,
                       int& outY, int& outW, int& outH) {
  OrientPoint(orientation, width, height, x, y, outX, outY);
  OrientDelta(orientation, w, h, outW, outH);
}

// As OrientRect with the size turned the other way round.
inline void OrientRectOpposite(int orientation, int width, int height, int x, int y, int w, int h, int& outX,
                               int& outY, int& outW, int& outH) {
  OrientPoint(orientation, width, height, x, y, outX, outY);
  OrientDelta(orientation >= 1 && orientation <= 3 ? 4 - orientation : 0, w, h, outW, outH);
}

// A side that runs left or up from its corner pixel (negative length) as the
// same pixels from the other end, with a positive length.
template <typename T>
inline void SpanFromCorner(T& start, T& length) {
  if (length >= 0) return;
  start += length + 1;
  length = -length;
}
