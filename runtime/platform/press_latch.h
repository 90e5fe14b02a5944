// The down state of keys or buttons as their events report it, with a memory of
// each press until it is taken: a press whose down and up both come between two
// reads of the device (a tap during a slow frame, a tool's key stroke) would
// otherwise leave no trace in the state those reads see.
#pragma once

namespace platform {

template <int kCount>
class PressLatch {
 public:
  // A down or up event of key or button i. A down of what is down already (a
  // key's repeat) is no new press.
  void Set(int i, bool down) {
    if (i < 0 || i >= kCount) return;
    if (down && !down_[i]) pressed_[i] = true;
    down_[i] = down;
  }
  bool Down(int i) const { return i >= 0 && i < kCount && down_[i]; }
  // Whether i went down and up again since the previous call for it: what the
  // state alone no longer shows. A press still held is the state's to report.
  bool TakeTap(int i) {
    if (i < 0 || i >= kCount) return false;
    const bool tap = pressed_[i] && !down_[i];
    pressed_[i] = false;
    return tap;
  }
  // Forgets every press not yet taken; what is down stays down.
  void ForgetPresses() {
    for (bool& pressed : pressed_) pressed = false;
  }

 private:
  bool down_[kCount] = {};
  bool pressed_[kCount] = {};
};

// A press of one key made while another is held, as the events came one after
// the other, kept until taken: the two tapped together between two reads of the
// device (Alt+F4 struck as one quick stroke) leave no state in which both are
// down, and a held key let go before the next read leaves none either.
template <int kCount>
class ChordLatch {
 public:
  constexpr ChordLatch(int held, int pressed) : held_(held), pressed_(pressed) {}
  // Before keys takes the down or up event of key i.
  void See(const PressLatch<kCount>& keys, int i, bool down) {
    if (i == pressed_ && down && !keys.Down(i) && keys.Down(held_)) struck_ = true;
  }
  bool Take() {
    const bool struck = struck_;
    struck_ = false;
    return struck;
  }

 private:
  int held_;
  int pressed_;
  bool struck_ = false;
};

}  // namespace platform
