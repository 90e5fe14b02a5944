// The input script: parsed once into actions stamped with their frame, applied
// as the frames come; the state they build is what the devices report.
#include "runtime/platform/scripted_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "runtime/platform/events.h"
#include "runtime/platform/cp1252_utf8.h"
#include "runtime/platform/press_latch.h"
#include "runtime/platform/scan_codes.h"

namespace platform {
namespace {

enum class ActionType { kKey, kPointer, kMotion, kPosition, kButton, kWheel, kChar, kAxis, kJoystickButton, kHat, kFocus };

struct Action {
  int frame;
  ActionType type;
  int a = 0, b = 0, c = 0;  // by type: key/down, x/y, dx/dy, button/down, steps, byte, stick/axis/value, ...
};

// Everything a running script owns. Mouse actions have their own list and cursor because they are
// applied at a different moment from the rest: the others when a frame begins, these during a
// mouse reading. Both lists are ordered by frame, and the cursors only move forward.
struct Script {
  std::vector<Action> actions;       // keys, typed characters, joysticks
  std::vector<Action> mouseActions;  // pointer, motion, buttons, wheel
  size_t next = 0;
  size_t nextMouse = 0;
  bool mouseDeferred = false;  // the frame's own mouse reading has not come yet
  bool mouseDue = false;       // it has: the frame's mouse actions come with the next reading
  int frame = 0;
  PressLatch<256> keys;
  ChordLatch<256> altF4{scan::kLeftAlt, scan::kF4};
  int x = 0, y = 0, dx = 0, dy = 0, wheel = 0;
  // Set by a pointer action alone and cleared by each reading, so one placement is reported once.
  bool placed = false;
  PressLatch<3> buttons;
  int joystickCount = 0;
  JoystickDeviceState joysticks[kMaxJoysticks];
  bool focused = true;
};

// Null while no script is installed; the functions below then give neutral answers or do nothing.
std::unique_ptr<Script> active;

const char* const kAxisNames[] = {"x", "y", "z", "rx", "ry", "rz"};
const char* const kButtonNames[] = {"left", "right", "middle"};

// Takes a line apart word by word. Each call consumes what it reads, so the order of calls is the
// grammar of the command.
class LineParser {
 public:
  explicit LineParser(const std::string& line) : in_(line) {}

  bool Word(std::string* word) { return static_cast<bool>(in_ >> *word); }
  bool Number(int* value) {
    std::string word;
    return Word(&word) && ParseNumber(word, value);
  }
  bool End() {
    std::string extra;
    return !(in_ >> extra);
  }
  // Skips the blanks before the text but keeps those inside it, which reading by words would lose.
  std::string Rest() {
    std::string rest;
    std::getline(in_ >> std::ws, rest);
    return rest;
  }

  static bool ParseNumber(const std::string& word, int* value) {
    char* end = nullptr;
    errno = 0;
    // Base 0 accepts decimal, 0x hexadecimal and leading-zero octal: "0x1F" is 31 and "010" is 8.
    // errno is cleared beforehand because strtol sets it on overflow but does not reset it on
    // success. The range test matters where long is wider than int.
    long parsed = std::strtol(word.c_str(), &end, 0);
    if (word.empty() || *end != '\0' || errno != 0 || parsed < INT32_MIN || parsed > INT32_MAX) return false;
    *value = static_cast<int>(parsed);
    return true;
  }

 private:
  std::istringstream in_;
};

// down 1, up 0, tap 2 (down and up again within the frame).
constexpr int kTap = 2;
// Where tap is not allowed, the word fails like any other unknown one; joystick buttons take only
// down and up.
bool DownOrUp(LineParser& line, int* down, bool tapAllowed = false) {
  std::string word;
  if (!line.Word(&word)) return false;
  if (word == "tap" && tapAllowed) {
    *down = kTap;
    return true;
  }
  if (word != "down" && word != "up") return false;
  *down = word == "down";
  return true;
}

bool KeyCode(LineParser& line, int* code) {
  std::string word;
  if (!line.Word(&word)) return false;
  // A single character is looked up as a key name, so "1" is not read as scan code 1; that code
  // can be written "0x1". A longer word that parses as a number is final: outside 0..255 it is
  // refused, not retried as a name.
  if (word.size() > 1 && LineParser::ParseNumber(word, code)) return *code >= 0 && *code < 256;
  *code = ScanCodeFromName(word);
  return *code > 0;
}

// Accepts the name or a number counted from 1, and stores an index from 0: "left" and "1" give 0,
// "middle" and "3" give 2.
bool ButtonNumber(LineParser& line, int* button) {
  std::string word;
  if (!line.Word(&word)) return false;
  for (int i = 0; i < 3; ++i)
    if (word == kButtonNames[i] || word == std::to_string(i + 1)) {
      *button = i;
      return true;
    }
  return false;
}

// Returns false so that a caller can record the reason and fail in one statement.
bool Refuse(std::string* error, const std::string& reason) {
  *error = reason;
  return false;
}

// One line into actions at frame *frame; false with the reason in error.
bool ParseLine(const std::string& text, int* frame, std::vector<Action>* actions, std::string* error) {
  LineParser line(text);
  std::string command;
  // A blank line, or one that held only a comment, is valid and adds nothing.
  if (!line.Word(&command)) return true;
  auto add = [&](ActionType type, int a, int b = 0, int c = 0) { actions->push_back({*frame, type, a, b, c}); };
  int a = 0, b = 0, c = 0;
  if (command == "frame" || command == "wait") {
    if (!line.Number(&a) || a < 0) return Refuse(error, "a frame count >= 0 expected");
    // "frame" is absolute and "wait" relative: at frame 10, both "frame 15" and "wait 5" lead to
    // 15. Staying on the same frame is allowed.
    int target = command == "frame" ? a : *frame + a;
    if (target < *frame) return Refuse(error, "frame goes back in time");
    *frame = target;
  } else if (command == "key" || command == "press") {
    if (!KeyCode(line, &a)) return Refuse(error, "unknown key");
    if (command == "key") {
      if (!DownOrUp(line, &b, true)) return Refuse(error, "down, up or tap expected");
      add(ActionType::kKey, a, b != 0);
      // A tap is two actions on one frame. The key is up again by the time anyone looks, and only
      // the latch's remembered press, taken through TakeTap, shows that it was struck.
      if (b == kTap) add(ActionType::kKey, a, 0);
    } else {
      add(ActionType::kKey, a, 1);
      // The release is stamped one frame later without advancing *frame, so the following lines
      // still belong to the current frame. This leaves the list out of order until
      // InstallInputScript sorts it.
      actions->push_back({*frame + 1, ActionType::kKey, a, 0});
    }
  } else if (command == "mouse" || command == "move" || command == "tablet") {
    if (!line.Number(&a) || !line.Number(&b)) return Refuse(error, "two numbers expected");
    add(command == "mouse" ? ActionType::kPointer : command == "move" ? ActionType::kMotion : ActionType::kPosition, a,
        b);
  } else if (command == "button" || command == "click") {
    if (!ButtonNumber(line, &a)) return Refuse(error, "left, right or middle expected");
    if (command == "button") {
      if (!DownOrUp(line, &b, true)) return Refuse(error, "down, up or tap expected");
      add(ActionType::kButton, a, b != 0);
      if (b == kTap) add(ActionType::kButton, a, 0);
    } else {
      add(ActionType::kButton, a, 1);
      actions->push_back({*frame + 1, ActionType::kButton, a, 0});
    }
  } else if (command == "wheel") {
    if (!line.Number(&a)) return Refuse(error, "a step count expected");
    add(ActionType::kWheel, a);
  } else if (command == "type") {
    // The rest of the line is text, spaces included, and becomes one action for each Windows-1252
    // byte. Returning here skips the check for trailing words, as nothing is left to read.
    for (unsigned char byte : Utf8ToCp1252(line.Rest())) add(ActionType::kChar, byte);
    return true;
  } else if (command == "char") {
    if (!line.Number(&a) || a < 1 || a > 255) return Refuse(error, "a byte 1..255 expected");
    add(ActionType::kChar, a);
  } else if (command == "joystick") {
    std::string what;
    if (!line.Number(&a) || a < 0 || a >= kMaxJoysticks) return Refuse(error, "a joystick 0..9 expected");
    if (!line.Word(&what)) return Refuse(error, "axis, button or hat expected");
    if (what == "axis") {
      std::string axis;
      // A missing word leaves axis empty, which matches no name and is refused below.
      line.Word(&axis);
      auto found = std::find(std::begin(kAxisNames), std::end(kAxisNames), axis);
      if (found == std::end(kAxisNames)) return Refuse(error, "axis x, y, z, rx, ry or rz expected");
      if (!line.Number(&c) || c < -32768 || c > 32767) return Refuse(error, "an axis value expected");
      add(ActionType::kAxis, a, static_cast<int>(found - std::begin(kAxisNames)), c);
    } else if (what == "button") {
      if (!line.Number(&b) || b < 0 || b >= 32) return Refuse(error, "a button 0..31 expected");
      if (!DownOrUp(line, &c)) return Refuse(error, "down or up expected");
      add(ActionType::kJoystickButton, a, b, c);
    } else if (what == "hat") {
      std::string hat;
      line.Word(&hat);
      if (hat == "centre" || hat == "center") {
        // -1 stands for centred, outside the range of angles; Apply stores it as 0xFFFFFFFF
        // through the unsigned conversion.
        b = -1;
      } else if (!LineParser::ParseNumber(hat, &b) || b < 0 || b >= 36000) {
        return Refuse(error, "a hat angle 0..35999 or centre expected");
      }
      add(ActionType::kHat, a, b);
    } else {
      return Refuse(error, "axis, button or hat expected");
    }
  } else if (command == "focus") {
    std::string word;
    if (!line.Word(&word) || (word != "out" && word != "in")) return Refuse(error, "out or in expected");
    add(ActionType::kFocus, word == "in");
  } else {
    return Refuse(error, "unknown action '" + command + "'");
  }
  // Reached by the commands with a fixed number of words, so "key 0x1E down now" is refused. The
  // caller gives up the whole script on a refusal, so actions already added do no harm.
  if (!line.End()) return Refuse(error, "unexpected text at the end");
  return true;
}

void Apply(Script& script, const Action& action) {
  switch (action.type) {
    case ActionType::kKey:
      // See must run before Set: it counts a press only if the key was still up. After Set, F4
      // would already read as down and the chord would never be noted.
      script.altF4.See(script.keys, action.a, action.b != 0);
      script.keys.Set(action.a, action.b != 0);
      break;
    case ActionType::kPointer:
      script.x = action.a;
      script.y = action.b;
      script.placed = true;
      // Placing the pointer drops motion gathered since the last reading. After "move 5 0" and
      // "mouse 100 50" the reading shows 100, 50 with no motion; a further "move 5 0" makes it
      // 105, 50 with dx 5.
      script.dx = script.dy = 0;
      break;
    case ActionType::kMotion:
      script.x += action.a;
      script.y += action.b;
      script.dx += action.a;
      script.dy += action.b;
      break;
    // Changes the position alone: no motion is added and placed is not set, unlike the pointer and
    // motion actions.
    case ActionType::kPosition:
      script.x = action.a;
      script.y = action.b;
      break;
    case ActionType::kButton:
      script.buttons.Set(action.a, action.b != 0);
      break;
    case ActionType::kWheel:
      // Steps add up until a reading takes them, so 1 and 2 between two readings are reported as
      // 3.
      script.wheel += action.a;
      break;
    case ActionType::kChar:
      // Characters are not kept as state; they go straight to the window message queue when their
      // frame comes.
      PostWindowMessage(0, {WindowMessageType::kChar, static_cast<uint32_t>(action.a)});
      break;
    case ActionType::kAxis:
      script.joysticks[action.a].axes[action.b] = action.c;
      break;
    case ActionType::kJoystickButton:
      script.joysticks[action.a].buttons[action.b] = action.c ? 0x80 : 0;
      break;
    case ActionType::kHat:
      script.joysticks[action.a].hat = static_cast<uint32_t>(action.b);
      break;
    case ActionType::kFocus:
      script.focused = action.a != 0;
      break;
  }
}

// Applies everything stamped up to the current frame, in list order, and leaves the cursor on the
// first later action. It stops at that action, so the list has to be sorted by frame.
void ApplyDue(Script& script, const std::vector<Action>& actions, size_t* next) {
  while (*next < actions.size() && actions[*next].frame <= script.frame) Apply(script, actions[(*next)++]);
}

bool IsMouseAction(const Action& action) {
  return action.type == ActionType::kPointer || action.type == ActionType::kMotion ||
         action.type == ActionType::kPosition || action.type == ActionType::kButton || action.type == ActionType::kWheel;
}

}  // namespace

// Parses into a fresh Script and replaces the active one only after every line was accepted, so a
// refused text leaves the previous script running.
bool InstallInputScript(const std::string& text, std::string* error) {
  auto script = std::make_unique<Script>();
  std::istringstream lines(text);
  std::string line;
  int frame = 0;
  for (int number = 1; std::getline(lines, line); ++number) {
    // The cut happens before parsing, so a # also ends the text of a "type" line. Without one,
    // find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::string reason;
    if (!ParseLine(line, &frame, &script->actions, &reason)) {
      if (error) *error = "line " + std::to_string(number) + ": " + reason;
      return false;
    }
  }
  // press and click put their release one frame on, past later lines of that frame
  std::stable_sort(script->actions.begin(), script->actions.end(),
                   [](const Action& l, const Action& r) { return l.frame < r.frame; });
  // The sorted list is moved aside so that script->actions can be refilled without the mouse
  // actions. Both lists inherit the frame order.
  std::vector<Action> all = std::move(script->actions);
  script->actions.clear();
  for (const Action& action : all) {
    bool joystickAction =
        action.type == ActionType::kAxis || action.type == ActionType::kJoystickButton || action.type == ActionType::kHat;
    // The highest number used sets the count: a script that names only joystick 2 reports three,
    // with 0 and 1 in their initial state.
    if (joystickAction) script->joystickCount = std::max(script->joystickCount, action.a + 1);
    (IsMouseAction(action) ? script->mouseActions : script->actions).push_back(action);
  }
  active = std::move(script);
  // Frame 0 has no BeginInputFrame call of its own, so its actions, mouse included, take effect on
  // installation.
  ApplyDue(*active, active->actions, &active->next);
  ApplyDue(*active, active->mouseActions, &active->nextMouse);
  return true;
}

bool InstallInputScriptFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  return InstallInputScript(text.str(), error);
}

void RemoveInputScript() { active.reset(); }

bool InputScriptActive() { return active != nullptr; }

// Advances the script by one frame. Keys, characters, joysticks and focus change at once; mouse
// actions are only announced, and TakeMouseReading applies them later.
void BeginInputFrame() {
  if (!active) return;
  ++active->frame;
  ApplyDue(*active, active->actions, &active->next);
  active->mouseDeferred = true;
}

int InputScriptFrame() { return active ? active->frame : 0; }

bool InputScriptFinished() {
  // Finished means that both lists have been applied, so a mouse action still waiting for its
  // reading keeps the script unfinished. Without a script the answer is true.
  return !active || (active->next >= active->actions.size() && active->nextMouse >= active->mouseActions.size());
}

namespace scripted {

bool KeyDown(int scanCode) { return active && active->keys.Down(scanCode); }

bool TakeKeyTap(int scanCode) { return active && active->keys.TakeTap(scanCode); }

bool TakeAltF4() { return active && active->altF4.Take(); }

void TakeButtonTaps(bool tapped[3]) {
  // All three entries are written in every case, false when no script is active.
  for (int b = 0; b < 3; ++b) tapped[b] = active && active->buttons.TakeTap(b);
}

bool WindowFocused() { return !active || active->focused; }

MouseDeviceReading TakeMouseReading() {
  MouseDeviceReading reading;
  if (!active) return reading;
  Script& script = *active;
  // the frame's mouse actions come after the frame's own reading, as motion
  // made while the program's pass runs (and after the pointer was put back)
  if (script.mouseDue) {
    // Due is tested before deferred, which is what delays the actions by one reading. After
    // BeginInputFrame the first reading finds only deferred set and turns it into due; the second
    // applies the actions. In the opposite order the first reading would already apply them.
    script.mouseDue = false;
    ApplyDue(script, script.mouseActions, &script.nextMouse);
  }
  if (script.mouseDeferred) {
    script.mouseDeferred = false;
    script.mouseDue = true;
  }
  reading.dx = script.dx;
  reading.dy = script.dy;
  reading.wheel = script.wheel;
  reading.placed = script.placed;
  reading.x = script.x;
  reading.y = script.y;
  for (int b = 0; b < 3; ++b) reading.buttons[b] = script.buttons.Down(b);
  // Motion, wheel steps and placement are handed out once, while position and held buttons persist
  // into the next reading.
  script.dx = script.dy = script.wheel = 0;
  script.placed = false;
  return reading;
}

// Moves the pointer on the program's behalf: no motion is recorded and placed stays as it was.
// Later motion actions count from this position.
void PlacePointer(int x, int y) {
  if (!active) return;
  active->x = x;
  active->y = y;
}

int JoystickCount() { return active ? active->joystickCount : 0; }

bool ReadJoystick(int n, JoystickDeviceState* state) {
  // joystickCount never exceeds kMaxJoysticks, since the parser refuses higher numbers, so this
  // test also keeps the index inside the array. On false, state is not written.
  if (!active || n < 0 || n >= active->joystickCount) return false;
  *state = active->joysticks[n];
  return true;
}

}  // namespace scripted
}  // namespace platform
