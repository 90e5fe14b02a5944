// Image sources: the grid reader, the frame operations and the drawing recipes.
// Source form (one command a line, '#' starts a comment line):
//   image <file> <frame w> <frame h> [<columns> <rows>]   a sprite is one frame
//   frame <n>            starts frame n; grid lines may follow (h lines of w keys)
// then any of the frame commands of kFrameCommands below, each with its form
// and what it does to the current frame.
#include "tools/data_builder/pixel_art.h"

#include <cmath>
#include <cstdlib>

#include "tools/data_builder/source_text.h"

namespace databuild {

namespace {

// xorshift: the same recipe gives the same picture on every machine
struct Dice {
  uint32_t state;
  // Xorshift can't leave a state of 0, so 0 is replaced by 1. The multiplication and the four
  // dropped rolls separate the sequences of neighbouring seeds.
  explicit Dice(int seed) : state(static_cast<uint32_t>(seed) * 2654435761u + 0x9E3779B9u) {
    if (state == 0) state = 1;
    for (int i = 0; i < 4; ++i) Next();
  }
  // Changing a shift or the order of the three changes each picture that uses dice.
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  // Gives 0 to n - 1; n must be above 0.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
};

// Gives -1 for a character that is no hex digit, which ReadPalette reports as a bad colour.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Frame EmptyFrame(int w, int h) {
  Frame frame;
  frame.width = w;
  frame.height = h;
  frame.keys.assign(static_cast<size_t>(w) * h, '.');
  return frame;
}

// Runs a source line by line against the image started last. Read fetches a line, Command finds
// its handler, and the handler changes the current frame. Handlers with a grid take their rows
// from the same line cursor, so Read goes on after them.
class ImageReader {
 public:
  ImageReader(const std::string& path, const Palette& palette) : path_(path), palette_(palette) {}

  // Moves the images out of the reader, so one reader serves one call.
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
  using Words = std::vector<std::string>;
  using Run = void (ImageReader::*)(Frame& f, const Words& w);

  // A command on the current frame.
  struct FrameCommand {
    const char* name;
    size_t words;       // its words, the name included; 0: the command checks them itself
    const char* usage;  // its form and what it does
    Run run;
  };

  // Command and IsCommand search the same table, so a new entry is at once known as a command and
  // no longer read as a grid row. Handlers shared by several names tell them apart by the first
  // word.
  static const std::vector<FrameCommand>& FrameCommands() {
    static const std::vector<FrameCommand> kFrameCommands = {
        {"copy", 2, "copy <n>: frame n (as drawn so far) into the current one", &ImageReader::Copy},
        {"mirror", 2, "mirror <n>: frame n mirrored left to right", &ImageReader::Copy},
        {"flip", 2, "flip <n>: frame n upside down", &ImageReader::Copy},
        {"overlay", 1, "overlay: h grid lines follow; '-' keeps the pixel below", &ImageReader::Overlay},
        {"shift", 3, "shift <dx> <dy>: the frame moved, what leaves it is lost", &ImageReader::Shift},
        {"pixel", 0, "pixel <x> <y> <key>...: single pixels, in triples", &ImageReader::Pixels},
        {"place", 5, "place <x> <y> <w> <h>: h grid lines of w keys put at (x, y); '-' keeps", &ImageReader::Place},
        {"rect", 6, "rect <x> <y> <w> <h> <key>: a filled rectangle", &ImageReader::Rect},
        {"disc", 5, "disc <cx> <cy> <r> <key>: a filled circle", &ImageReader::Circle},
        {"ring", 5, "ring <cx> <cy> <r> <key>: a circle's edge", &ImageReader::Circle},
        {"line", 6, "line <x0> <y0> <x1> <y1> <key>: a straight line, both ends included", &ImageReader::Line},
        {"noise", 0, "noise <seed> <key> <weight> [<key> <weight>]...: every pixel drawn at random",
         &ImageReader::Noise},
        {"blades", 5, "blades <seed> <count> <key> <key>: short two-pixel grass blades, wrapping around",
         &ImageReader::Blades},
        {"speckle", 4, "speckle <seed> <count> <key>: single pixels on opaque pixels, wrapping around",
         &ImageReader::Speckle},
        {"outline", 2, "outline <key>: transparent pixels beside opaque ones (4 ways) get the key",
         &ImageReader::Outline},
        {"recolour", 3, "recolour <from> <to>: every pixel of one key gets the other", &ImageReader::Recolour},
        {"only", 2, "only <keys>: every pixel of another key becomes transparent", &ImageReader::Only},
        {"erase", 3, "erase <seed> <percent>: that share of the pixels becomes transparent", &ImageReader::Erase},
    };
    return kFrameCommands;
  }

  // True when the line starts with a command, so it is no grid row.
  static bool IsCommand(const std::string& line) {
    const Words words = SplitWords(line);
    if (words.empty()) return false;
    if (words[0] == "image" || words[0] == "frame") return true;
    for (const FrameCommand& command : FrameCommands())
      if (words[0] == command.name) return true;
    return false;
  }

  void Command(const SourceLine& line) {
    const Words w = SplitWords(line.text);
    if (w.empty()) return;
    at_ = line.number;
    if (w[0] == "image") return NewImage(w);
    // Current needs a last image, so this check comes before any handler can run.
    if (images_.empty()) Fail(path_, at_, "no image before " + w[0]);
    if (w[0] == "frame") return StartFrame(w);
    for (const FrameCommand& command : FrameCommands()) {
      if (w[0] != command.name) continue;
      // Handlers with a fixed word count index their words without checking, so the count is
      // settled here.
      if (command.words != 0) Need(w, command.words);
      return (this->*command.run)(Current(), w);
    }
    Fail(path_, at_, "unknown command " + w[0]);
  }

  // --- the frame commands ---

  void Copy(Frame& f, const Words& w) {
    const Frame& from = FrameNumber(Int(w[1]));
    // Pixels go into a separate frame because n may be the current frame: mirrored in place, its
    // right half would be read after being overwritten. In a frame 5 wide, mirror fills x = 0 from
    // x = 4.
    Frame copy = from;
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) {
        const int sx = w[0] == "mirror" ? f.width - 1 - x : x;
        const int sy = w[0] == "flip" ? f.height - 1 - y : y;
        copy.Set(x, y, from.At(sx, sy));
      }
    f = copy;
  }

  void Overlay(Frame& f, const Words&) { ReadGrid(f, true, 0, 0, f.width, f.height); }

  // The block must lie wholly inside the frame, or ReadGrid fails; rect and pixel clip instead.
  void Place(Frame& f, const Words& w) { ReadGrid(f, true, Int(w[1]), Int(w[2]), Int(w[3]), Int(w[4])); }

  void Shift(Frame& f, const Words& w) {
    const int dx = Int(w[1]), dy = Int(w[2]);
    // Starting from an empty frame makes the uncovered edge transparent: "shift 1 0" leaves column
    // 0 as '.'.
    Frame moved = EmptyFrame(f.width, f.height);
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) moved.Set(x + dx, y + dy, f.At(x, y));
    f = moved;
  }

  void Pixels(Frame& f, const Words& w) {
    // With the command's name, valid lines have 4, 7, 10 and so on words.
    if (w.size() < 4 || (w.size() - 1) % 3 != 0) Fail(path_, at_, "pixel takes x y key triples");
    for (size_t i = 1; i + 2 < w.size(); i += 3) f.Set(Int(w[i]), Int(w[i + 1]), Key(w[i + 2]));
  }

  void Rect(Frame& f, const Words& w) {
    const int x0 = Int(w[1]), y0 = Int(w[2]), rw = Int(w[3]), rh = Int(w[4]);
    const char k = Key(w[5]);
    // Set ignores pixels outside the frame, so the rectangle may stick out; a width or height of 0
    // or less draws nothing.
    for (int y = y0; y < y0 + rh; ++y)
      for (int x = x0; x < x0 + rw; ++x) f.Set(x, y, k);
  }

  void Circle(Frame& f, const Words& w) {
    const double cx = Int(w[1]), cy = Int(w[2]), r = Int(w[3]);
    const char k = Key(w[4]);
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) {
        // The distance is measured from pixel to pixel. With r = 2, the offset (2, 1) lies 2.24
        // away and is in both disc and ring; (2, 2) at 2.83 is in neither. The ring takes
        // distances above 1.5 up to 2.5, so (1, 1) at 1.41 stays open.
        const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        if (w[0] == "disc" ? d <= r + 0.3 : (d <= r + 0.5 && d > r - 0.5)) f.Set(x, y, k);
      }
  }

  void Line(Frame& f, const Words& w) {
    int x0 = Int(w[1]), y0 = Int(w[2]);
    const int x1 = Int(w[3]), y1 = Int(w[4]);
    const char k = Key(w[5]);
    // Bresenham's line, with dy kept negative so that one error value serves both axes. From (0,
    // 0) to (3, 1), err starts at 3 - 1 = 2 and the pixels are (0, 0), (1, 0), (2, 1), (3, 1).
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
      f.Set(x0, y0, k);
      // Tested after drawing, so a line with equal ends still sets its one pixel.
      if (x0 == x1 && y0 == y1) break;
      // Taken once before both tests: the x step changes err, and the y step must still judge the
      // old value.
      const int e2 = 2 * err;
      if (e2 >= dy) { err += dy; x0 += sx; }
      if (e2 <= dx) { err += dx; y0 += sy; }
    }
  }

  void Noise(Frame& f, const Words& w) {
    if (w.size() < 4 || w.size() % 2 != 0) Fail(path_, at_, "noise takes a seed and key weight pairs");
    Dice dice(Int(w[1]));
    int total = 0;
    for (size_t i = 2; i < w.size(); i += 2) total += Int(w[i + 1]);
    if (total <= 0) Fail(path_, at_, "noise weights add up to nothing");
    for (char& key : f.keys) {
      // Each weight takes its share off the roll until it falls below 0. For weights 3 and 1 the
      // total is 4: rolls 0 to 2 choose the first key, roll 3 the second.
      int roll = dice.Below(total);
      for (size_t i = 2; i < w.size(); i += 2) {
        roll -= Int(w[i + 1]);
        if (roll < 0) {
          key = Key(w[i]);
          break;
        }
      }
    }
  }

  void Blades(Frame& f, const Words& w) {
    Dice dice(Int(w[1]));
    const char tip = Key(w[3]), foot = Key(w[4]);
    for (int i = Int(w[2]); i > 0; --i) {
      // Separate declarators fix that x is rolled before y. As two arguments of one call their
      // order would be up to the compiler, and the picture with it.
      const int x = dice.Below(f.width), y = dice.Below(f.height);
      f.Set(x, y, tip);
      // A tip in the bottom row gets its foot in row 0, so the tile still joins its copy below.
      f.Set(x, (y + 1) % f.height, foot);
    }
  }

  void Speckle(Frame& f, const Words& w) {
    Dice dice(Int(w[1]));
    const char k = Key(w[3]);
    for (int i = Int(w[2]); i > 0; --i) {
      const int x = dice.Below(f.width), y = dice.Below(f.height);
      // A roll that hits a transparent pixel is not repeated, so the count is the number of tries,
      // not of speckles.
      if (f.At(x, y) != '.') f.Set(x, y, k);
    }
  }

  void Outline(Frame& f, const Words& w) {
    const char k = Key(w[1]);
    // Neighbours are read from the unchanged frame; otherwise fresh outline pixels would count as
    // opaque and the outline would spread.
    Frame out = f;
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) {
        if (f.At(x, y) != '.') continue;
        // At does no range check, so each neighbour's position is tested before it is read.
        const bool near = (x > 0 && f.At(x - 1, y) != '.') || (x + 1 < f.width && f.At(x + 1, y) != '.') ||
                          (y > 0 && f.At(x, y - 1) != '.') || (y + 1 < f.height && f.At(x, y + 1) != '.');
        if (near) out.Set(x, y, k);
      }
    f = out;
  }

  void Recolour(Frame& f, const Words& w) {
    // '.' passes as a key, so transparent pixels can be filled, or a colour made transparent.
    const char from = Key(w[1]), to = Key(w[2]);
    for (char& key : f.keys)
      if (key == from) key = to;
  }

  void Only(Frame& f, const Words& w) {
    // The word is a set of keys, not one key: "only ab" keeps both a and b.
    for (char& key : f.keys)
      if (w[1].find(key) == std::string::npos) key = '.';
  }

  void Erase(Frame& f, const Words& w) {
    Dice dice(Int(w[1]));
    const int percent = Int(w[2]);
    // Rolls run from 0 to 99, so 0 percent erases nothing and 100 everything. Transparent pixels
    // use up a roll too, which keeps the pattern independent of what was drawn.
    for (char& key : f.keys)
      if (dice.Below(100) < percent) key = '.';
  }

  // --- images, frames and grids ---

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
    // All frames exist from the start, so copying one that is not drawn yet gives a transparent
    // frame.
    image.frames.assign(static_cast<size_t>(image.columns) * image.rows,
                        EmptyFrame(image.frameWidth, image.frameHeight));
    images_.push_back(std::move(image));
    // Frame 0 is current at once, so a sprite can be drawn without a "frame" line.
    current_ = 0;
  }

  void StartFrame(const std::vector<std::string>& w) {
    Need(w, 2);
    const int n = Int(w[1]);
    if (n < 0 || n >= static_cast<int>(images_.back().frames.size())) Fail(path_, at_, "no frame " + w[1]);
    // Nothing is cleared: choosing a frame again goes on with what it already shows.
    current_ = n;
    // The grid is optional, so the next line is only looked at here. It must follow directly; a
    // blank or '#' line between means there is no grid.
    if (next_ < lines_.size() && !lines_[next_].text.empty() && lines_[next_].text[0] != '#' &&
        !IsCommand(lines_[next_].text))
      ReadGrid(Current(), false, 0, 0, Current().width, Current().height);
  }

  // With overlay set, '-' leaves the pixel as it was. Without it '-' fails as an unknown key,
  // since ReadPalette never accepts it.
  void ReadGrid(Frame& f, bool overlay, int left, int top, int width, int height) {
    if (left < 0 || top < 0 || left + width > f.width || top + height > f.height)
      Fail(path_, at_, "grid outside the frame");
    for (int y = 0; y < height; ++y) {
      if (next_ >= lines_.size()) Fail(path_, at_, "grid ends early");
      // Each line counts as a row here, even an empty one or one starting with '#'. Errors in a
      // row name the row's own line, not the command's.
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

  // The reference points into the last image's frames and holds until the next image is added.
  Frame& Current() { return images_.back().frames[static_cast<size_t>(current_)]; }
  const Frame& FrameNumber(int n) {
    if (n < 0 || n >= static_cast<int>(images_.back().frames.size())) Fail(path_, at_, "no frame to copy");
    return images_.back().frames[static_cast<size_t>(n)];
  }
  void Need(const std::vector<std::string>& w, size_t n) {
    // n counts the command's name, the message only the values after it.
    if (w.size() != n) Fail(path_, at_, w[0] + " takes " + std::to_string(n - 1) + " values");
  }
  int Int(const std::string& word) { return ParseInt(word, path_, at_); }
  char Key(const std::string& word) {
    if (word.size() != 1 || !palette_.Has(word[0])) Fail(path_, at_, "key not in the palette: " + word);
    return word[0];
  }

  std::string path_;
  // Held by reference, so the palette must outlive the reader.
  const Palette& palette_;
  std::vector<SourceLine> lines_;
  // The next unread line, moved on by both Read and ReadGrid.
  size_t next_ = 0;
  // Line number of the running command, used for its error messages.
  int at_ = 0;
  int current_ = 0;
  std::vector<PixelImage> images_;
};

}  // namespace

Palette ReadPalette(const std::string& path) {
  Palette palette;
  for (const SourceLine& line : ReadSourceLines(path)) {
    const std::vector<std::string> w = SplitWords(line.text);
    // A line starting with '#' is a comment, so '#' can't be a key.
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
    // Two hex digits make a channel: "f0" is 15 * 16 + 0 = 240.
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
  // Zero bytes are already transparent black, so '.' pixels are just skipped below.
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * image.Height() * 4, 0);
  for (size_t n = 0; n < image.frames.size(); ++n) {
    const Frame& f = image.frames[n];
    // Frames fill the picture row by row: with 4 columns of 16 x 16 frames, frame 5 starts at (16,
    // 16).
    const int ox = static_cast<int>(n) % image.columns * image.frameWidth;
    const int oy = static_cast<int>(n) / image.columns * image.frameHeight;
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) {
        const char k = f.At(x, y);
        if (k == '.') continue;
        // Throws for a key the palette lacks, so pass the palette the image was read with.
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
