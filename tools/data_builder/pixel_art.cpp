// Image sources: the grid reader, the frame operations and the drawing recipes.
// Source form (one command a line, '#' starts a comment line):
//   image <file> <frame w> <frame h> [<columns> <rows>]   a sprite is one frame
//   frame <n>            starts frame n; grid lines may follow (h lines of w keys)
//   copy <n> | mirror <n> | flip <n>      frame n (so far) into the current one
//   overlay              h grid lines follow; '-' keeps the pixel below
//   place <x> <y> <w> <h>   h grid lines of w keys put at (x, y); '-' keeps
//   shift <dx> <dy> | pixel <x> <y> <key>... | rect <x> <y> <w> <h> <key>
//   disc <cx> <cy> <r> <key> | ring <cx> <cy> <r> <key> | line <x0> <y0> <x1> <y1> <key>
//   noise <seed> <key> <weight> [<key> <weight>]...   every pixel drawn at random
//   blades <seed> <count> <key> <key>    short two-pixel grass blades, wrapping around
//   speckle <seed> <count> <key>         single pixels on opaque pixels, wrapping around
//   outline <key>        transparent pixels beside opaque ones (4 ways) get the key
//   recolour <from> <to> | only <keys> (every other pixel becomes transparent)
//   erase <seed> <percent>
#include "tools/data_builder/pixel_art.h"

#include <cmath>
#include <cstdlib>

#include "tools/data_builder/source_text.h"

namespace databuild {

namespace {

// xorshift: the same recipe gives the same picture on every machine
struct Dice {
  uint32_t state;
  explicit Dice(int seed) : state(static_cast<uint32_t>(seed) * 2654435761u + 0x9E3779B9u) {
    if (state == 0) state = 1;
    for (int i = 0; i < 4; ++i) Next();
  }
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsCommand(const std::string& line) {
  static const char* const kCommands[] = {"image", "frame", "copy", "mirror", "flip", "overlay", "shift",
                                          "pixel", "place", "rect",  "disc",  "ring", "line",   "noise", "blades",
                                          "speckle", "outline", "recolour", "only", "erase"};
  const std::vector<std::string> words = SplitWords(line);
  if (words.empty()) return false;
  for (const char* command : kCommands)
    if (words[0] == command) return true;
  return false;
}

Frame EmptyFrame(int w, int h) {
  Frame frame;
  frame.width = w;
  frame.height = h;
  frame.keys.assign(static_cast<size_t>(w) * h, '.');
  return frame;
}

class ImageReader {
 public:
  ImageReader(const std::string& path, const Palette& palette) : path_(path), palette_(palette) {}

  std::vector<PixelImage> Read() {
    lines_ = ReadSourceLines(path_);
    for (next_ = 0; next_ < lines_.size();) {
      const SourceLine& line = lines_[next_++];
      if (line.text.empty() || line.text[0] == '#') continue;
      Command(line);
    }
    return std::move(images_);
  }

 private:
  void Command(const SourceLine& line) {
    const std::vector<std::string> w = SplitWords(line.text);
    if (w.empty()) return;
    at_ = line.number;
    if (w[0] == "image") return NewImage(w);
    if (images_.empty()) Fail(path_, at_, "no image before " + w[0]);
    if (w[0] == "frame") return StartFrame(w);
    Frame& f = Current();
    if (w[0] == "copy" || w[0] == "mirror" || w[0] == "flip") {
      Need(w, 2);
      const Frame& from = FrameNumber(Int(w[1]));
      Frame copy = from;
      for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
          const int sx = w[0] == "mirror" ? f.width - 1 - x : x;
          const int sy = w[0] == "flip" ? f.height - 1 - y : y;
          copy.Set(x, y, from.At(sx, sy));
        }
      f = copy;
    } else if (w[0] == "overlay") {
      ReadGrid(f, true, 0, 0, f.width, f.height);
    } else if (w[0] == "place") {
      Need(w, 5);
      ReadGrid(f, true, Int(w[1]), Int(w[2]), Int(w[3]), Int(w[4]));
    } else if (w[0] == "shift") {
      Need(w, 3);
      const int dx = Int(w[1]), dy = Int(w[2]);
      Frame moved = EmptyFrame(f.width, f.height);
      for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) moved.Set(x + dx, y + dy, f.At(x, y));
      f = moved;
    } else if (w[0] == "pixel") {
      if (w.size() < 4 || (w.size() - 1) % 3 != 0) Fail(path_, at_, "pixel takes x y key triples");
      for (size_t i = 1; i + 2 < w.size(); i += 3) f.Set(Int(w[i]), Int(w[i + 1]), Key(w[i + 2]));
    } else if (w[0] == "rect") {
      Need(w, 6);
      const int x0 = Int(w[1]), y0 = Int(w[2]), rw = Int(w[3]), rh = Int(w[4]);
      const char k = Key(w[5]);
      for (int y = y0; y < y0 + rh; ++y)
        for (int x = x0; x < x0 + rw; ++x) f.Set(x, y, k);
    } else if (w[0] == "disc" || w[0] == "ring") {
      Need(w, 5);
      const double cx = Int(w[1]), cy = Int(w[2]), r = Int(w[3]);
      const char k = Key(w[4]);
      for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
          const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
          if (w[0] == "disc" ? d <= r + 0.3 : (d <= r + 0.5 && d > r - 0.5)) f.Set(x, y, k);
        }
    } else if (w[0] == "line") {
      Need(w, 6);
      int x0 = Int(w[1]), y0 = Int(w[2]);
      const int x1 = Int(w[3]), y1 = Int(w[4]);
      const char k = Key(w[5]);
      const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
      const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
      int err = dx + dy;
      for (;;) {
        f.Set(x0, y0, k);
        if (x0 == x1 && y0 == y1) break;
        const int e2 = 2 * err;
        if (e2 >= dy) { err += dy; x0 += sx; }
        if (e2 <= dx) { err += dx; y0 += sy; }
      }
    } else if (w[0] == "noise") {
      if (w.size() < 4 || w.size() % 2 != 0) Fail(path_, at_, "noise takes a seed and key weight pairs");
      Dice dice(Int(w[1]));
      int total = 0;
      for (size_t i = 2; i < w.size(); i += 2) total += Int(w[i + 1]);
      if (total <= 0) Fail(path_, at_, "noise weights add up to nothing");
      for (char& key : f.keys) {
        int roll = dice.Below(total);
        for (size_t i = 2; i < w.size(); i += 2) {
          roll -= Int(w[i + 1]);
          if (roll < 0) {
            key = Key(w[i]);
            break;
          }
        }
      }
    } else if (w[0] == "blades") {
      Need(w, 5);
      Dice dice(Int(w[1]));
      const char tip = Key(w[3]), foot = Key(w[4]);
      for (int i = Int(w[2]); i > 0; --i) {
        const int x = dice.Below(f.width), y = dice.Below(f.height);
        f.Set(x, y, tip);
        f.Set(x, (y + 1) % f.height, foot);
      }
    } else if (w[0] == "speckle") {
      Need(w, 4);
      Dice dice(Int(w[1]));
      const char k = Key(w[3]);
      for (int i = Int(w[2]); i > 0; --i) {
        const int x = dice.Below(f.width), y = dice.Below(f.height);
        if (f.At(x, y) != '.') f.Set(x, y, k);
      }
    } else if (w[0] == "outline") {
      Need(w, 2);
      const char k = Key(w[1]);
      Frame out = f;
      for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
          if (f.At(x, y) != '.') continue;
          const bool near = (x > 0 && f.At(x - 1, y) != '.') || (x + 1 < f.width && f.At(x + 1, y) != '.') ||
                            (y > 0 && f.At(x, y - 1) != '.') || (y + 1 < f.height && f.At(x, y + 1) != '.');
          if (near) out.Set(x, y, k);
        }
      f = out;
    } else if (w[0] == "recolour") {
      Need(w, 3);
      const char from = Key(w[1]), to = Key(w[2]);
      for (char& key : f.keys)
        if (key == from) key = to;
    } else if (w[0] == "only") {
      Need(w, 2);
      for (char& key : f.keys)
        if (w[1].find(key) == std::string::npos) key = '.';
    } else if (w[0] == "erase") {
      Need(w, 3);
      Dice dice(Int(w[1]));
      const int percent = Int(w[2]);
      for (char& key : f.keys)
        if (dice.Below(100) < percent) key = '.';
    } else {
      Fail(path_, at_, "unknown command " + w[0]);
    }
  }

  void NewImage(const std::vector<std::string>& w) {
    if (w.size() != 4 && w.size() != 6) Fail(path_, at_, "image <file> <w> <h> [<columns> <rows>]");
    PixelImage image;
    image.fileName = w[1];
    image.frameWidth = Int(w[2]);
    image.frameHeight = Int(w[3]);
    if (w.size() == 6) {
      image.columns = Int(w[4]);
      image.rows = Int(w[5]);
    }
    if (image.frameWidth < 1 || image.frameHeight < 1 || image.columns < 1 || image.rows < 1 ||
        image.Width() > 2048 || image.Height() > 2048)
      Fail(path_, at_, "bad image size");
    image.frames.assign(static_cast<size_t>(image.columns) * image.rows,
                        EmptyFrame(image.frameWidth, image.frameHeight));
    images_.push_back(std::move(image));
    current_ = 0;
  }

  void StartFrame(const std::vector<std::string>& w) {
    Need(w, 2);
    const int n = Int(w[1]);
    if (n < 0 || n >= static_cast<int>(images_.back().frames.size())) Fail(path_, at_, "no frame " + w[1]);
    current_ = n;
    if (next_ < lines_.size() && !lines_[next_].text.empty() && lines_[next_].text[0] != '#' &&
        !IsCommand(lines_[next_].text))
      ReadGrid(Current(), false, 0, 0, Current().width, Current().height);
  }

  void ReadGrid(Frame& f, bool overlay, int left, int top, int width, int height) {
    if (left < 0 || top < 0 || left + width > f.width || top + height > f.height)
      Fail(path_, at_, "grid outside the frame");
    for (int y = 0; y < height; ++y) {
      if (next_ >= lines_.size()) Fail(path_, at_, "grid ends early");
      const SourceLine& row = lines_[next_++];
      if (static_cast<int>(row.text.size()) != width)
        Fail(path_, row.number, "grid row of " + std::to_string(row.text.size()) + " keys, not " +
                                    std::to_string(width));
      for (int x = 0; x < width; ++x) {
        const char k = row.text[static_cast<size_t>(x)];
        if (overlay && k == '-') continue;
        if (!palette_.Has(k)) Fail(path_, row.number, std::string("key not in the palette: ") + k);
        f.Set(left + x, top + y, k);
      }
    }
  }

  Frame& Current() { return images_.back().frames[static_cast<size_t>(current_)]; }
  const Frame& FrameNumber(int n) {
    if (n < 0 || n >= static_cast<int>(images_.back().frames.size())) Fail(path_, at_, "no frame to copy");
    return images_.back().frames[static_cast<size_t>(n)];
  }
  void Need(const std::vector<std::string>& w, size_t n) {
    if (w.size() != n) Fail(path_, at_, w[0] + " takes " + std::to_string(n - 1) + " values");
  }
  int Int(const std::string& word) { return ParseInt(word, path_, at_); }
  char Key(const std::string& word) {
    if (word.size() != 1 || !palette_.Has(word[0])) Fail(path_, at_, "key not in the palette: " + word);
    return word[0];
  }

  std::string path_;
  const Palette& palette_;
  std::vector<SourceLine> lines_;
  size_t next_ = 0;
  int at_ = 0;
  int current_ = 0;
  std::vector<PixelImage> images_;
};

}  // namespace

Palette ReadPalette(const std::string& path) {
  Palette palette;
  for (const SourceLine& line : ReadSourceLines(path)) {
    const std::vector<std::string> w = SplitWords(line.text);
    if (w.empty() || w[0][0] == '#') continue;
    // <key> #rrggbb <name>
    if (w.size() < 2 || w[0].size() != 1 || w[0] == "." || w[0] == "-" || w[1].size() != 7 || w[1][0] != '#')
      Fail(path, line.number, "expected: <key> #rrggbb <name>");
    int v[6];
    for (int i = 0; i < 6; ++i) {
      v[i] = HexDigit(w[1][static_cast<size_t>(i) + 1]);
      if (v[i] < 0) Fail(path, line.number, "bad colour " + w[1]);
    }
    if (palette.colours.count(w[0][0])) Fail(path, line.number, "key used twice: " + w[0]);
    palette.colours[w[0][0]] = Colour{static_cast<uint8_t>(v[0] * 16 + v[1]), static_cast<uint8_t>(v[2] * 16 + v[3]),
                                      static_cast<uint8_t>(v[4] * 16 + v[5])};
  }
  return palette;
}

std::vector<PixelImage> ReadImageSources(const std::string& path, const Palette& palette) {
  return ImageReader(path, palette).Read();
}

std::vector<uint8_t> ToRgba(const PixelImage& image, const Palette& palette) {
  const int w = image.Width();
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * image.Height() * 4, 0);
  for (size_t n = 0; n < image.frames.size(); ++n) {
    const Frame& f = image.frames[n];
    const int ox = static_cast<int>(n) % image.columns * image.frameWidth;
    const int oy = static_cast<int>(n) / image.columns * image.frameHeight;
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) {
        const char k = f.At(x, y);
        if (k == '.') continue;
        const Colour c = palette.colours.at(k);
        uint8_t* p = &rgba[(static_cast<size_t>(oy + y) * w + ox + x) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = 255;
      }
  }
  return rgba;
}

}  // namespace databuild
