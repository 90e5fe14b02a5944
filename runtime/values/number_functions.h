// The dialect's numeric built-ins: trigonometry in degrees, remainders, powers,
// roots and logarithms, the text length of a number, the rectangle overlap test
// and MIN/MAX. None of them touches the runtime error state.
#pragma once

double SinDegrees(double deg);
double CosDegrees(double deg);
double TanDegrees(double deg);
// -180 .. 180
double Atan2Degrees(double y, double x);
// Clamped: 0 for x >= 1 and 180 for x <= -1, never NaN from a slightly-off cosine.
double AcosDegrees(double x);

// Truncating remainder with the sign of a; 0 for b = 0.
int IntModulo(int a, int b);
// fmod, but 0.0 for a zero divisor.
double FloatModulo(double x, double y);
double Power(double x, double y);
double SquareRoot(double x);
double NaturalLog(double x);

// Characters of the number's text as concatenation writes it.
int NumberTextLength(double v);
int NumberTextLength(int v);

// 1 when the rectangles share a pixel. A size of 0 covers the start pixel only;
// a negative size reaches back from the start, the start pixel included.
int BoxesOverlap(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2);

// On a tie, and on a NaN for the floating forms, the second argument wins.
double MaxDouble(double a, double b);
double MinDouble(double a, double b);
int MaxInt(int a, int b);
int MinInt(int a, int b);
// b is truncated toward zero first.
int MaxIntDouble(int a, double b);
