// Building frames and assembling them from a connection's byte stream.
#include "runtime/net/net_frames.h"

#include <cstring>

#include "runtime/net/socket_layer.h"

namespace {

int ReceiveFromSlot(void* source, uint8_t* into, int want) {
  return NetReceive(*static_cast<int*>(source), into, want, false);
}

}  // namespace

void NetFrame::Set(uint8_t type, uint16_t to, uint16_t from, const void* payload, uint16_t length) {
  if (length > kNetMaxPayload) length = kNetMaxPayload;
  bytes[0] = type;
  Put16(1, length);
  Put16(3, to);
  Put16(5, from);
  if (payload && length > 0) std::memcpy(bytes + kNetHeaderBytes, payload, length);
  bytes[kNetHeaderBytes + length] = 0;
}

int NetFrameReader::Read(Receive receive, void* source, double nowMs, double stallMs) {
  if (complete_) {
    have_ = 0;
    complete_ = false;
  }
  // Header first, then exactly the payload it announces; at most two reads.
  for (int step = 0; step < 2; ++step) {
    const int want = have_ < kNetHeaderBytes ? kNetHeaderBytes - have_ : frame_.size() - have_;
    if (want > 0) {
      const int n = receive(source, frame_.bytes + have_, want);
      if (n == 0) return 0;
      if (n < 0) {
        if (n == -2 && have_ > 0 && nowMs - lastProgressMs_ > stallMs) return 0;
        return n == -2 ? -2 : -1;
      }
      lastProgressMs_ = nowMs;
      have_ += n > want ? want : n;
      if (have_ < kNetHeaderBytes) return -2;
      if (frame_.length() > kNetMaxPayload) return 0;
    }
    if (have_ >= kNetHeaderBytes && have_ == frame_.size()) {
      frame_.bytes[have_] = 0;
      complete_ = true;
      return 1;
    }
  }
  return -2;
}

int NetFrameReader::ReadSlot(int slot, double nowMs, double stallMs) {
  return Read(ReceiveFromSlot, &slot, nowMs, stallMs);
}
