// The play-through driver: runs the real game headless and reports what it did.
//
// RunPlaythrough starts the test program again in a child process under a
// virtual screen of its own (xvfb-run). The child copies the built game folder
// into a fresh temporary folder, makes it current, paces frames with the
// virtual clock, feeds the scripted input source (runtime/platform/
// scripted_input.h has the script format), and runs the game's own start-up and
// main loop (GameMain's set-up, then its frames). The script is installed when
// the set-up is done, so frames are numbered from the main loop's first pass on,
// as the script numbers them: frame N is the pass (of the main loop or of a modal
// screen it opened) that read the script's frame N, ending with a ShowScreen;
// the first pass of the main loop is frame 0. At the end of a chosen
// frame, before it is presented, the child dumps the game's globals and saves
// the frame as a PNG; after the last frame it ends through the runtime's end path.
//
// Use:
//   Playthrough run("walk_left");          // names the folder of its PNGs
//   run.input = "frame 5\nkey A down\n";     // script of the scripted input source
//   run.Dump(30).Capture(30).Set(10, "HP", 0).Until(60);
//   PlaythroughResult result = run.Run();
//   ASSERT_TRUE(result.ran) << result.output;
//   EXPECT_EQ(result.At(30).Number("MapX"), 99);
//   EXPECT_EQ(result.At(30).List("Inventory")[0], -1);
//   uint32_t rgb = result.Pixel(30, 320, 240);  // 0xBBGGRR of the saved frame
// Numbers are every scalar global of the game by its name; texts are HoverText,
// MessageText and StartDir (Text("HoverText")); lists are Inventory and the
// record arrays field by field ("Shots.direction", "Ghosts.hitPoints",
// "MapItems.itemNo", "NPC.scriptNo", "Spc.values0"), each as long as the array.
// Set(frame, name, value) writes a scalar global at the end of that frame.
// Call(frame, "Name") runs an action of the test's own at the end of that frame
// inside the child (set-ups the script cannot reach, such as a ghost placed on
// a file map); define it at namespace scope with
//   PLAYTHROUGH_ACTION(Name) { GhostCount = 1; ... }
// The PNGs and the game folder as the run left it stay in result.folder
// ($TMPDIR/valdremo-playthrough-<program>-<name>, <program> six hex digits of
// the test program's path) until the next run of that name.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct GlobalsDump {
  std::map<std::string, double> numbers;
  std::map<std::string, std::string> texts;
  std::map<std::string, std::vector<double>> lists;

  // A missing name fails the calling test and answers NaN, "" or an empty list.
  double Number(const std::string& name) const;
  std::string Text(const std::string& name) const;
  std::vector<double> List(const std::string& name) const;
};

struct PlaythroughResult {
  bool ran = false;        // the child started the game and reached the last frame
  int exitCode = -1;
  std::string output;      // the child's standard output and error
  std::string log;         // ErrorLog.txt of the run
  std::string folder;      // PNGs and "game/", the game folder after the run
  std::map<int, GlobalsDump> dumps;

  const GlobalsDump& At(int frame) const;
  std::string FramePath(int frame) const;
  // 0xBBGGRR of pixel (x, y) of a saved frame; 0xFFFFFFFF when it was not saved.
  uint32_t Pixel(int frame, int x, int y) const;
};

class Playthrough {
 public:
  explicit Playthrough(std::string name) : name_(std::move(name)) {}

  std::string input;  // scripted input source's script; empty = no input at all

  Playthrough& Dump(int frame);
  Playthrough& Capture(int frame);
  Playthrough& Set(int frame, const std::string& global, double value);
  Playthrough& Call(int frame, const std::string& action);
  Playthrough& Until(int lastFrame);

  PlaythroughResult Run() const;

 private:
  std::string name_;
  std::vector<int> dumps_, captures_;
  struct Poke {
    int frame;
    std::string global;
    double value;
  };
  std::vector<Poke> pokes_;
  std::vector<std::pair<int, std::string>> calls_;
  int lastFrame_ = 0;
};

// Named gestures for a play-through's input script: each writes its lines from
// the given frame on and returns the frame where it ends, where the next one
// may begin. Lines go into the script as a gesture is called, and a script never
// goes back in time: call gestures in the order of their frames, and use the
// down and up halves when something happens while a key or button is held.
//   Gestures g(&run.input);
//   int f = g.ChooseAction(4, 280, 208, Gestures::kTalk);  // on the Buerger
//   f = g.Click(f + 3, "left");
//   g.AnswerShop(12, true);                                // the item bought
//   g.Edit(37, Gestures::kItems);                          // the editor's item mode
//   g.Pick(39, 72, 8);                                     // item 4 from its picker
//   g.ClickAt(47, 300, 200, "left");                       // one placed there
// The ring of icons the right button opens: the action menu on the map, the
// item menu in the inventory (kCombine is the icon the action menu dims).
enum class ActionIcon { kTake, kCombine, kTalk, kUse };
enum class MenuIcon { kNewGame, kLoad, kSave };
// What the map editor places, each chosen by its numpad key (1 4 7 3 6 9).
enum class EditLayer { kGround, kObstacle, kOverlay, kItems, kNpcs, kSpecials };
class Gestures {
 public:
  explicit Gestures(std::string* script) : script_(script) {}
  static constexpr ActionIcon kTake = ActionIcon::kTake, kCombine = ActionIcon::kCombine,
                              kTalk = ActionIcon::kTalk, kUse = ActionIcon::kUse;
  static constexpr MenuIcon kNewGame = MenuIcon::kNewGame, kLoad = MenuIcon::kLoad, kSave = MenuIcon::kSave;
  static constexpr EditLayer kGround = EditLayer::kGround, kObstacle = EditLayer::kObstacle,
                             kOverlay = EditLayer::kOverlay, kItems = EditLayer::kItems, kNpcs = EditLayer::kNpcs,
                             kSpecials = EditLayer::kSpecials;

  // The pointer put at (x, y); ends in that frame.
  int Mouse(int frame, int x, int y);
  // Down in that frame, up in the next; ends when it is up.
  int Press(int frame, const std::string& key);
  int Click(int frame, const std::string& button);
  int KeyDown(int frame, const std::string& key);
  int KeyUp(int frame, const std::string& key);
  int ButtonDown(int frame, const std::string& button);
  int ButtonUp(int frame, const std::string& button);
  // Struck and let go between two frames: a key before that frame reads the
  // keys (read in that frame), a button while its pass runs (read in the next);
  // ends in that frame.
  int Tap(int frame, const std::string& key);
  int TapButton(int frame, const std::string& button);
  // Held for the given number of frames; ends when it is let go.
  int HoldKey(int frame, const std::string& key, int frames);
  int HoldButton(int frame, const std::string& button, int frames);
  // The pointer put at (x, y) and the button clicked there in the same frame;
  // ends when it is up. ShiftClickAt clicks left with Left Shift held from that
  // frame to the next; ends when Shift is up.
  int ClickAt(int frame, int x, int y, const std::string& button);
  int ShiftClickAt(int frame, int x, int y);
  // The ring menu: the pointer on (x, y), the right button held there two
  // frames later, the pointer moved onto the icon two frames after that, let go
  // after two more; ends when the button is up. ChooseIcon is the same from the
  // right button on, for a pointer already on (x, y).
  int ChooseAction(int frame, int x, int y, ActionIcon icon);
  int ChooseIcon(int frame, int x, int y, ActionIcon icon);
  // A yes/no question asked at (x, y), its top left as the game draws it: the
  // pointer on yes or no, a left click two frames later; ends when it is let go.
  int Answer(int frame, int x, int y, bool yes);
  // The shop's question, asked at (292, 208).
  int AnswerShop(int frame, bool yes);
  // In the open game menu: the pointer on the icon, a left click two frames
  // later, then its question answered two frames after that; ends when that
  // click is let go.
  int MenuChoice(int frame, MenuIcon icon, bool yes);
  // In the map editor: the layer's numpad key pressed; ends when it is up.
  int Edit(int frame, EditLayer layer);
  // The editor's picker shows while Space is held; the halves end in their frame.
  int OpenPicker(int frame);
  int ClosePicker(int frame);
  // The pointer on (x, y) with the picker opened, a left click there two frames
  // later, the picker closed after two more; ends when Space is up.
  int Pick(int frame, int x, int y);

 private:
  void At(int frame, const std::string& line);
  std::string* script_;
};

// Whether play-throughs can run here (xvfb-run and the built game folder); why
// not, for the test's failure. A play-through that cannot run fails, as the GL
// tests do without a screen: a run that skipped it would pass untested.
bool PlaythroughsAvailable(std::string* why);

// The actions Call names, registered at start by PLAYTHROUGH_ACTION.
using PlaythroughAction = void (*)();
bool RegisterPlaythroughAction(const char* name, PlaythroughAction action);
#define PLAYTHROUGH_ACTION(Name)                                                     \
  static void PlaythroughAction##Name();                                             \
  static const bool playthroughActionRegistered##Name =                              \
      RegisterPlaythroughAction(#Name, PlaythroughAction##Name);                     \
  static void PlaythroughAction##Name()
