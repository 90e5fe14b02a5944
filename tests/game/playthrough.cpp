// The play-through driver: the parent side writes the request and reads back the
// dumps; the child side (a test that runs only when the driver starts it) runs
// the game with the virtual clock and the scripted input, observing every frame.
#include "tests/game/playthrough.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "game/editor.h"
#include "game/globals.h"
#include "game/items.h"
#include "game/main_loop.h"
#include "game/npc_scripts.h"
#include "runtime/platform/fake/virtual_clock.h"
#include "runtime/platform/paths.h"
#include "runtime/platform/scripted_input.h"
#include "runtime/screen/frame_present.h"
#include "runtime/values/end_program.h"
#include "runtime/values/error_state.h"
#include "tests/screen/gl_test_screen.h"

namespace fs = std::filesystem;

namespace {

// The value of this variable is the run's folder, and its mere presence tells the child from an
// ordinary test run: Run sets it in the child's command line, and RunsTheGame skips itself when it
// is unset.
constexpr const char* kFolderVariable = "VALDREMO_PLAYTHROUGH";
// What the built game folder holds besides the program and the build's own files.
const char* const kGameEntries[] = {"Media", "ItemAtt.txt", "Messages", "Communication", "Initial Maps", "Maps",
                                    "Savegame"};

// A file that cannot be opened reads as an empty string, not as an error, so callers cannot tell a
// missing file from an empty one.
std::string ReadWholeFile(const std::string& path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// --- the globals a dump names ---

struct NumberGlobal {
  const char* name;
  // Points at the live global, so a dump reads its value of that moment and a poke can write it.
  double* value;
};

const std::vector<NumberGlobal>& NumberGlobals() {
// Turns each entry of the two macro lists into a row holding its spelling and its address: an
// entry HP becomes {"HP", &HP}. The start value is dropped. A number added to either list is
// thereby dumped and settable without a change here.
#define VALDREMO_NAMED_NUMBER(name, start) {#name, &name},
  static const std::vector<NumberGlobal> globals = {
      VALDREMO_GAME_NUMBERS(VALDREMO_NAMED_NUMBER) VALDREMO_SCREEN_NUMBERS(VALDREMO_NAMED_NUMBER)};
#undef VALDREMO_NAMED_NUMBER
  return globals;
}

struct ListGlobal {
  std::string name;
  // A reader instead of a pointer, because the arrays hold different record types; calling it
  // takes a fresh copy of the values as doubles.
  std::function<std::vector<double>()> read;
};

// One list per field of a record array, as long as the array.
template <typename Record>
void AddFields(std::vector<ListGlobal>& lists, const std::string& array, RtArray<Record>* records,
               const std::vector<std::pair<std::string, std::function<double(Record&)>>>& fields) {
  for (const auto& field : fields) {
    auto get = field.second;
    // The array pointer and the getter are captured by value, since the closure outlives both this
    // loop and the caller's field list. The size is read inside the closure, so a list is as long
    // as the array at the time of the dump, not at the time of this set-up.
    lists.push_back({array + "." + field.first, [records, get] {
                       std::vector<double> values;
                       for (int i = 0; i < records->size0; ++i) values.push_back(get((*records)(i)));
                       return values;
                     }});
  }
}

// A template because NpcRecord and SpecialTile are separate types that share these member names.
// The ten entries of values become ten lists of their own, such as "NPC.values0" to "NPC.values9",
// each with one number per record.
template <typename Record>
void AddNpcFields(std::vector<ListGlobal>& lists, const std::string& array, RtArray<Record>* records) {
  std::vector<std::pair<std::string, std::function<double(Record&)>>> fields = {
      {"scriptNo", [](Record& r) { return r.scriptNo; }}, {"frame", [](Record& r) { return r.frame; }},
      {"x", [](Record& r) { return r.x; }}, {"y", [](Record& r) { return r.y; }},
      {"state", [](Record& r) { return r.state; }}};
  for (int v = 0; v < 10; ++v)
    fields.push_back({"values" + std::to_string(v), [v](Record& r) { return r.values(v); }});
  AddFields(lists, array, records, fields);
}

const std::vector<ListGlobal>& ListGlobals() {
  static const std::vector<ListGlobal> lists = [] {
    std::vector<ListGlobal> made;
    made.push_back({"Inventory", [] {
                      std::vector<double> values;
                      for (int i = 0; i < Inventory.size0; ++i) values.push_back(Inventory(i));
                      return values;
                    }});
    AddFields<Shot>(made, "Shots", &Shots,
                    {{"x", [](Shot& s) { return s.x; }}, {"y", [](Shot& s) { return s.y; }},
                     {"direction", [](Shot& s) { return s.direction; }}});
    AddFields<Ghost>(made, "Ghosts", &Ghosts,
                     {{"x", [](Ghost& g) { return g.x; }}, {"y", [](Ghost& g) { return g.y; }},
                      {"hitPoints", [](Ghost& g) { return g.hitPoints; }},
                      {"mode", [](Ghost& g) { return g.mode; }},
                      {"shotX", [](Ghost& g) { return g.shotX; }}, {"shotY", [](Ghost& g) { return g.shotY; }},
                      {"shotCountdown", [](Ghost& g) { return g.shotCountdown; }}});
    AddFields<MapItem>(made, "MapItems", &MapItems,
                       {{"itemNo", [](MapItem& m) { return m.itemNo; }}, {"x", [](MapItem& m) { return m.x; }},
                        {"y", [](MapItem& m) { return m.y; }}, {"state", [](MapItem& m) { return m.state; }},
                        {"value", [](MapItem& m) { return m.value; }}});
    AddNpcFields<NpcRecord>(made, "NPC", &NPC);
    AddNpcFields<SpecialTile>(made, "Spc", &Spc);
    return made;
  }();
  return lists;
}

// Texts go one a line: no game text holds a line break.
const std::vector<std::pair<const char*, RtString*>>& TextGlobals() {
  static const std::vector<std::pair<const char*, RtString*>> texts = {
      {"HoverText", &HoverText}, {"MessageText", &MessageText}, {"StartDir", &StartDir}};
  return texts;
}

// --- the child: runs the game and observes its frames ---

struct ChildRequest {
  // Frame numbers in the order asked for; a duplicate changes nothing, as they are only searched
  // with Contains.
  std::vector<int> dumps, captures;
  struct Poke {
    int frame;
    std::string global;
    double value;
  };
  std::vector<Poke> pokes;
  std::vector<std::pair<int, std::string>> calls;
  // Stays 0 when the request names no last frame, which ends the run after the first observed
  // frame.
  int lastFrame = 0;
};

// The map lives inside the function so that it is built on first use. Registrations run while the
// program's static objects are initialised, in no dependable order between source files, and a
// plain global map might not exist yet.
std::map<std::string, PlaythroughAction>& Actions() {
  static std::map<std::string, PlaythroughAction> actions;
  return actions;
}

struct ChildState {
  std::string folder;
  ChildRequest request;
  FILE* dumpFile = nullptr;
  bool started = false;  // the main loop runs and the play's script is installed
  int frame = 0;         // passes of the main loop and the screens it opened
  // What the hook slot held before ObserveFrame took it; called first on every upkeep so that the
  // slot's own work still happens.
  void (*previousUpkeep)() = nullptr;
};
ChildState child;

bool Contains(const std::vector<int>& frames, int frame) {
  for (int f : frames)
    if (f == frame) return true;
  return false;
}

// Writes one "frame" line and then a line per global, led by n, t or l, in the form ReadDumps
// parses; the two must change together. Seventeen significant digits bring a finite double back
// exactly.
void WriteDump(int frame) {
  FILE* out = child.dumpFile;
  std::fprintf(out, "frame %d\n", frame);
  for (const NumberGlobal& global : NumberGlobals()) std::fprintf(out, "n %s %.17g\n", global.name, *global.value);
  for (const auto& text : TextGlobals()) std::fprintf(out, "t %s %s\n", text.first, text.second->c_str());
  for (const ListGlobal& list : ListGlobals()) {
    std::fprintf(out, "l %s", list.name.c_str());
    for (double v : list.read()) std::fprintf(out, " %.17g", v);
    std::fprintf(out, "\n");
  }
  // Flushed after each dump, so the frames already observed can still be read if the child later
  // crashes or is killed by the time limit.
  std::fflush(out);
}

// Runs the frame's actions in the order they were requested. An unregistered name is noted in the
// dump file because a failure raised in this process would not reach the parent's test; ReadDumps
// turns the note into one there.
void RunCalls(int frame) {
  for (const auto& call : child.request.calls) {
    if (call.first != frame) continue;
    auto found = Actions().find(call.second);
    if (found != Actions().end())
      found->second();
    else
      std::fprintf(child.dumpFile, "unknown %s\n", call.second.c_str());
  }
}

// Pokes of the same frame are applied in request order, so the last one to a global wins.
void ApplyPokes(int frame) {
  for (const ChildRequest::Poke& poke : child.request.pokes) {
    if (poke.frame != frame) continue;
    for (const NumberGlobal& global : NumberGlobals())
      if (poke.global == global.name) *global.value = poke.value;
  }
}

// Runs inside every ShowScreen, after the pass is drawn and before it is shown.
void ObserveFrame() {
  if (child.previousUpkeep) child.previousUpkeep();
  // once per ShowScreen, counted by the script (other callers of this slot do not count)
  if (!child.started || platform::InputScriptFrame() != child.frame + 1) return;
  // Takes this pass's number and moves the count on at once, which also closes the check above for
  // the rest of the pass. In frame 4 the script's count is 5 and child.frame is 4; afterwards
  // child.frame is 5, so another call in the same pass finds 5 instead of 6 and returns.
  const int frame = child.frame++;
  if (Contains(child.request.dumps, frame)) WriteDump(frame);
  if (Contains(child.request.captures, frame))
    gltest::SaveBackBuffer(child.folder + "/frame_" + std::to_string(frame) + ".png");
  // Changes come after the dump and the capture, so a dump of frame 10 shows the state before
  // Set(10, ...), and the effect is first seen in frame 11. Pokes precede calls, so an action sees
  // the values already set.
  ApplyPokes(frame);
  RunCalls(frame);
  if (frame >= child.request.lastFrame) {
    // This line is what makes the parent set ran; it is written only after the last frame's dump,
    // capture, pokes and calls are done. The file is closed before the program ends so that
    // nothing stays buffered.
    std::fprintf(child.dumpFile, "reached %d\n", frame);
    std::fclose(child.dumpFile);
    child.dumpFile = nullptr;
    EndProgram();
  }
}

// Each entry is a word and a frame number, with a name and value after "set" and a name after
// "call". Fields are split at white space, so global and action names cannot contain any.
ChildRequest ReadRequest(const std::string& path) {
  ChildRequest request;
  std::ifstream in(path);
  std::string word;
  while (in >> word) {
    int frame = 0;
    in >> frame;
    if (word == "last") request.lastFrame = frame;
    if (word == "dump") request.dumps.push_back(frame);
    if (word == "capture") request.captures.push_back(frame);
    if (word == "set") {
      ChildRequest::Poke poke{frame, "", 0};
      in >> poke.global >> poke.value;
      request.pokes.push_back(poke);
    }
    if (word == "call") {
      std::string action;
      in >> action;
      request.calls.push_back({frame, action});
    }
  }
  return request;
}

// The run works on a copy, which leaves the built game folder as it was. Entries that do not exist
// are skipped. The copy does not overwrite files, so the target must be fresh; Run ensures that by
// removing the old folder first.
void CopyGameFolder(const std::string& target) {
  fs::create_directories(target);
  for (const char* entry : kGameEntries) {
    fs::path source = fs::path(VALDREMO_GAME_DIR) / entry;
    if (fs::exists(source)) fs::copy(source, fs::path(target) / entry, fs::copy_options::recursive);
  }
}

}  // namespace

// The child's side: skipped unless the driver started this program for a run.
TEST(PlaythroughChild, RunsTheGame) {
  const char* folder = std::getenv(kFolderVariable);
  if (!folder) GTEST_SKIP() << "runs only as a play-through's child";
  child.folder = folder;
  child.request = ReadRequest(child.folder + "/request.txt");
  child.dumpFile = std::fopen((child.folder + "/dumps.txt").c_str(), "w");
  ASSERT_NE(child.dumpFile, nullptr);
  const std::string gameFolder = child.folder + "/game";
  CopyGameFolder(gameFolder);

  // Static, so that the installed clock does not depend on this function's stack frame while the
  // program is ending.
  static platform::VirtualClock clock;
  clock.SetStepPerReading(0.25);
  clock.Install();
  // no input at all during the start-up; the play's script starts with the main loop
  ASSERT_TRUE(platform::InstallInputScript(""));

  StartGameRuntimeIn(gameFolder.c_str());
  // the virtual screen's other windows must not pause the game
  autoPauseFlag = 0;
  // Hooked in before the set-up, but until started is true ObserveFrame only passes the call on,
  // so screens shown during the set-up are neither counted nor dumped.
  child.previousUpkeep = frameUpkeepHooks.endShadowPass;
  frameUpkeepHooks.endShadowPass = ObserveFrame;
  // GameMain's two halves, with the play's script installed between them
  SetUpGame();
  std::string scriptError;
  ASSERT_TRUE(platform::InstallInputScriptFile(child.folder + "/input.txt", &scriptError)) << scriptError;
  // Set only once the play's script is installed, because ObserveFrame compares the script's count
  // with child.frame and both have to start together.
  child.started = true;
  // The loop has no exit of its own: ObserveFrame ends the program at the last frame, and the time
  // limit in the parent's command stops a run that never gets there.
  for (;;) RunGameFrame();
}

// --- the parent's side ---

double GlobalsDump::Number(const std::string& name) const {
  auto found = numbers.find(name);
  if (found != numbers.end()) return found->second;
  ADD_FAILURE() << "no number " << name << " in the dump";
  // The failure above does not stop the test. NaN is unequal to every number, so an equality check
  // on the missing value fails as well instead of matching by chance.
  return std::nan("");
}

std::string GlobalsDump::Text(const std::string& name) const {
  auto found = texts.find(name);
  if (found != texts.end()) return found->second;
  ADD_FAILURE() << "no text " << name << " in the dump";
  return "";
}

std::vector<double> GlobalsDump::List(const std::string& name) const {
  auto found = lists.find(name);
  if (found != lists.end()) return found->second;
  ADD_FAILURE() << "no list " << name << " in the dump";
  return {};
}

const GlobalsDump& PlaythroughResult::At(int frame) const {
  // Static because the function returns a reference, which must stay valid after a failed lookup.
  static const GlobalsDump empty;
  auto found = dumps.find(frame);
  if (found != dumps.end()) return found->second;
  ADD_FAILURE() << "no dump of frame " << frame;
  return empty;
}

std::string PlaythroughResult::FramePath(int frame) const {
  return folder + "/frame_" + std::to_string(frame) + ".png";
}

uint32_t PlaythroughResult::Pixel(int frame, int x, int y) const {
  // Shared by all results and keyed by path, so checking many pixels of one frame decodes its PNG
  // once. An entry left without pixels is tried again on the next call.
  static std::map<std::string, RgbaImage> loaded;
  const std::string path = FramePath(frame);
  RgbaImage& image = loaded[path];
  if (!image.pixels && !LoadPngImage(image, path.c_str(), kNoColourKey)) return 0xFFFFFFFF;
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return 0xFFFFFFFF;
  // The mask clears the top byte, so a real pixel can never equal the 0xFFFFFFFF that stands for a
  // missing image or a point outside it.
  return gltest::ImagePixel(image, x, y) & 0xFFFFFF;
}

// Like the other builder methods, this only records the wish and returns the object for chaining;
// nothing runs before Run.
Playthrough& Playthrough::Dump(int frame) {
  dumps_.push_back(frame);
  return *this;
}

Playthrough& Playthrough::Capture(int frame) {
  captures_.push_back(frame);
  return *this;
}

Playthrough& Playthrough::Set(int frame, const std::string& global, double value) {
  pokes_.push_back({frame, global, value});
  return *this;
}

Playthrough& Playthrough::Call(int frame, const std::string& action) {
  calls_.push_back({frame, action});
  return *this;
}

// The result is always true and exists only so that PLAYTHROUGH_ACTION can initialise a static
// with it, which runs the registration before main. Parent and child are the same program, so the
// child has the same actions. A name registered twice keeps the later action.
bool RegisterPlaythroughAction(const char* name, PlaythroughAction action) {
  Actions()[name] = action;
  return true;
}

Playthrough& Playthrough::Until(int lastFrame) {
  lastFrame_ = lastFrame;
  return *this;
}

// --- gestures ---

void Gestures::At(int frame, const std::string& line) {
  *script_ += "frame " + std::to_string(frame) + "\n" + line + "\n";
}

int Gestures::Mouse(int frame, int x, int y) {
  At(frame, "mouse " + std::to_string(x) + " " + std::to_string(y));
  return frame;
}

int Gestures::Press(int frame, const std::string& key) {
  At(frame, "press " + key);
  return frame + 1;
}

int Gestures::Click(int frame, const std::string& button) {
  At(frame, "click " + button);
  return frame + 1;
}

int Gestures::KeyDown(int frame, const std::string& key) {
  At(frame, "key " + key + " down");
  return frame;
}

int Gestures::KeyUp(int frame, const std::string& key) {
  At(frame, "key " + key + " up");
  return frame;
}

int Gestures::ButtonDown(int frame, const std::string& button) {
  At(frame, "button " + button + " down");
  return frame;
}

int Gestures::ButtonUp(int frame, const std::string& button) {
  At(frame, "button " + button + " up");
  return frame;
}

int Gestures::Tap(int frame, const std::string& key) {
  At(frame, "key " + key + " tap");
  return frame;
}

int Gestures::TapButton(int frame, const std::string& button) {
  At(frame, "button " + button + " tap");
  return frame;
}

// The end is counted from the start frame: HoldKey(10, "A", 5) presses in frame 10, releases in
// frame 15 and returns 15.
int Gestures::HoldKey(int frame, const std::string& key, int frames) {
  KeyDown(frame, key);
  return KeyUp(frame + frames, key);
}

int Gestures::HoldButton(int frame, const std::string& button, int frames) {
  ButtonDown(frame, button);
  return ButtonUp(frame + frames, button);
}

int Gestures::ClickAt(int frame, int x, int y, const std::string& button) {
  Mouse(frame, x, y);
  return Click(frame, button);
}

// Shift goes down before the click is written for the same frame, and comes up in the frame in
// which the button does.
int Gestures::ShiftClickAt(int frame, int x, int y) {
  Mouse(frame, x, y);
  KeyDown(frame, "LeftShift");
  Click(frame, "left");
  return KeyUp(frame + 1, "LeftShift");
}

// For (4, 280, 208, kTalk) the pointer is placed in frame 4, the right button goes down in 6, the
// pointer moves to (281, 231) in 8 and the button comes up in 10, which is returned.
int Gestures::ChooseAction(int frame, int x, int y, ActionIcon icon) {
  Mouse(frame, x, y);
  return ChooseIcon(frame + 2, x, y, icon);
}

int Gestures::ChooseIcon(int frame, int x, int y, ActionIcon icon) {
  // the icon's centre, from the menu's top left at the pointer less 37
  int dx = 0, dy = 0;
  // The offsets count from the pointer's position when the menu opens: take lies above it, combine
  // to the right, talk below and use to the left.
  switch (icon) {
    case ActionIcon::kTake: dx = 0, dy = -22; break;
    case ActionIcon::kCombine: dx = 23, dy = 1; break;
    case ActionIcon::kTalk: dx = 1, dy = 23; break;
    case ActionIcon::kUse: dx = -22, dy = 1; break;
  }
  ButtonDown(frame, "right");
  Mouse(frame + 2, x + dx, y + dy);
  return ButtonUp(frame + 4, "right");
}

// For a question at (292, 208) yes is clicked at (306, 225) and no at (306, 285). The click starts
// two frames after the move, so the gesture returns frame + 3.
int Gestures::Answer(int frame, int x, int y, bool yes) {
  // the yes icon is 28 x 34 at (x, y), the no icon 60 pixels lower
  Mouse(frame, x + 14, y + 17 + (yes ? 0 : 60));
  return Click(frame + 2, "left");
}

int Gestures::AnswerShop(int frame, bool yes) { return Answer(frame, 292, 208, yes); }

int Gestures::MenuChoice(int frame, MenuIcon icon, bool yes) {
  // the icons are 33 pixels square at x 304, y 160, 224 and 288; each asks its
  // question at (450, icon y - 30)
  const int iconY = 160 + 64 * static_cast<int>(icon);
  Mouse(frame, 320, iconY + 16);
  Click(frame + 2, "left");
  return Answer(frame + 4, 450, iconY - 30, yes);
}

int Gestures::Edit(int frame, EditLayer layer) {
  // Indexed by EditLayer, so the keys must stay in the order of that enum; kItems, index 3, gives
  // Keypad3.
  static const char* const keys[] = {"Keypad1", "Keypad4", "Keypad7", "Keypad3", "Keypad6", "Keypad9"};
  return Press(frame, keys[static_cast<int>(layer)]);
}

int Gestures::OpenPicker(int frame) { return KeyDown(frame, "Space"); }

int Gestures::ClosePicker(int frame) { return KeyUp(frame, "Space"); }

// Space is held around the click: Pick(39, 72, 8) opens in frame 39, clicks in 41, releases the
// button in 42 and closes in 43.
int Gestures::Pick(int frame, int x, int y) {
  Mouse(frame, x, y);
  OpenPicker(frame);
  Click(frame + 2, "left");
  return ClosePicker(frame + 4);
}

// Fills in why only when it answers false; the pointer must not be null.
bool PlaythroughsAvailable(std::string* why) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) {
    *why = "no xvfb-run: bash scripts/install-deps.sh installs it";
    return false;
  }
  // This one file stands for the whole built game folder; the other entries are not checked.
  if (!fs::exists(fs::path(VALDREMO_GAME_DIR) / "ItemAtt.txt")) {
    *why = std::string("no game data in ") + VALDREMO_GAME_DIR + ": building the valdremo target makes it";
    return false;
  }
  return true;
}

namespace {

// Reads back what WriteDump and ObserveFrame wrote. Value lines belong to the latest "frame" line,
// and those before the first are ignored. Without a file the result keeps ran false and has no
// dumps.
void ReadDumps(const std::string& path, PlaythroughResult& result) {
  std::ifstream in(path);
  std::string line;
  GlobalsDump* dump = nullptr;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind, name;
    fields >> kind;
    if (kind == "frame") {
      int frame = 0;
      fields >> frame;
      // A std::map does not move its elements, so the pointer stays valid while later frames are
      // added.
      dump = &result.dumps[frame];
    } else if (kind == "unknown") {
      fields >> name;
      ADD_FAILURE() << "no play-through action " << name;
    } else if (kind == "reached") {
      result.ran = true;
    } else if (dump && kind == "n") {
      double v = 0;
      fields >> name >> v;
      dump->numbers[name] = v;
    } else if (dump && kind == "t") {
      fields >> name;
      std::string rest;
      std::getline(fields, rest);
      // Removes only the one space that separates name and text, so a text's own leading spaces
      // survive.
      dump->texts[name] = rest.empty() ? rest : rest.substr(1);
    } else if (dump && kind == "l") {
      fields >> name;
      // Creates the entry before reading values, so an empty array gives an empty list and not a
      // missing name.
      std::vector<double>& list = dump->lists[name];
      for (double v; fields >> v;) list.push_back(v);
    }
  }
}

}  // namespace

// Blocks until the child has ended: it writes the request and the script, starts this same program
// under a virtual screen, then gathers output, log and dumps. A failed child is reported through
// ran and exitCode, not as a test failure.
PlaythroughResult Playthrough::Run() const {
  PlaythroughResult result;
  // one folder per test program and run name: test programs of other build
  // trees may run the same play-through at the same time
  const size_t program = std::hash<std::string>()(platform::ExecutablePath()) % 0x1000000;
  char programTag[8];
  std::snprintf(programTag, sizeof programTag, "%06zx", program);
  result.folder = platform::TempDir() + "valdremo-playthrough-" + programTag + "-" + name_;
  // Removes the last run of this name, whose dumps and PNGs could otherwise pass for results of
  // this one.
  fs::remove_all(result.folder);
  fs::create_directories(result.folder);
  {
    // The enclosing block closes the stream, and so flushes the request, before the child is
    // started.
    std::ofstream request(result.folder + "/request.txt");
    // The default six digits would damage poked values: 1234567.5 would be sent as 1.23457e+06.
    request.precision(17);
    request << "last " << lastFrame_ << "\n";
    for (int frame : dumps_) request << "dump " << frame << "\n";
    for (int frame : captures_) request << "capture " << frame << "\n";
    for (const Poke& poke : pokes_) request << "set " << poke.frame << " " << poke.global << " " << poke.value << "\n";
    for (const auto& call : calls_) request << "call " << call.first << " " << call.second << "\n";
    std::ofstream(result.folder + "/input.txt", std::ios::binary) << input;
  }
  const std::string output = result.folder + "/output.txt";
  // Paths stand in single quotes so that they may contain spaces; the run's name must therefore
  // hold no single quote. The time limit is 300 seconds, and the filter keeps the child to its one
  // test.
  const std::string command = "cd '" + result.folder + "' && TMPDIR='" + result.folder + "' " + kFolderVariable +
                              "='" + result.folder +
                              "' VALDREMO_HEADLESS_MESSAGES=1 ASAN_OPTIONS=detect_leaks=0 timeout 300 "
                              "xvfb-run -a -s '-screen 0 640x480x24' '" +
                              platform::ExecutablePath() + "' --gtest_filter=PlaythroughChild.RunsTheGame >'" +
                              output + "' 2>&1";
  // xvfb-run -a can lose the race for a display number to a server started at
  // the same moment by another test program: such a start is tried again
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int status = std::system(command.c_str());
    // Becomes -1 when the shell did not exit normally, for instance when a signal ended it.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = ReadWholeFile(output);
    // Any other outcome is final, even a failing one. A retry can reuse the folder, since the
    // child had not started and so had copied nothing into it.
    if (result.output.find("Xvfb failed to start") == std::string::npos) break;
  }
  result.log = ReadWholeFile(result.folder + "/ErrorLog.txt");
  // Read even after a failed run, so the frames dumped before a crash can still be examined.
  ReadDumps(result.folder + "/dumps.txt", result);
  return result;
}
