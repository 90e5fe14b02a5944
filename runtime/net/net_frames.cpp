// Building frames and assembling them from a connection's byte stream.
#include "runtime/net/net_frames.h"

#include <cstring>

#include "runtime/net/socket_layer.h"

namespace {

int ReceiveFromSlot(void* source, uint8_t* into, int want) {
  return NetReceive(*static_cast<int*>(source), into, want, false);
}

}  // namespace

void NetFrameBuffer::Set(uint8_t type, uint16_t to, uint16_t from, const void* payload, uint16_t length) {
  if (length > kNetMaxPayload) length = kNetMaxPayload;
  bytes[0] = type;
  Put16(1, length);
  Put16(3, to);
  Put16(5, from);
  if (payload && length > 0) std::memcpy(bytes + kNetHeaderBytes, payload, length);
  bytes[kNetHeaderBytes + length] = 0;
}

int NetFrameReader::HeldLength() const { return buffer_[start_ + 1] | buffer_[start_ + 2] << 8; }

int NetFrameReader::TakeBuffered() {
  const int held = end_ - start_;
  if (held < kNetHeaderBytes) return -2;
  const int length = HeldLength();
  if (length > kNetMaxPayload) return 0;
  const int size = kNetHeaderBytes + length;
  if (held < size) return -2;
  std::memcpy(frame_.bytes, buffer_ + start_, static_cast<size_t>(size));
  frame_.bytes[size] = 0;
  start_ += size;
  return 1;
}

int NetFrameReader::Read(Receive receive, void* source, double nowMs, double stallMs) {
  int taken = TakeBuffered();
  if (taken == -2) {
    // room behind the frame begun: it moves to the front
    if (start_ > 0) {
      std::memmove(buffer_, buffer_ + start_, static_cast<size_t>(end_ - start_));
      end_ -= start_;
      start_ = 0;
    }
    const int room = kReadAheadBytes - end_;
    const int n = receive(source, buffer_ + end_, room);
    lastReceiveFilled_ = n >= room;
    if (n == 0) return 0;
    if (n < 0 && n != -2) return -1;
    if (n > 0) {
      if (end_ == 0) frameBeganMs_ = nowMs;
      end_ += n > room ? room : n;
      lastReceiveMs_ = nowMs;
      taken = TakeBuffered();
    }
  }
  if (taken == 1) {
    // reads stop while a whole frame is held, so the bytes behind it came
    // with the last read
    if (end_ > start_) frameBeganMs_ = lastReceiveMs_;
    return 1;
  }
  if (taken == 0) return 0;
  if (end_ > start_ && nowMs - frameBeganMs_ > stallMs) return 0;
  return -2;
}

bool NetFrameReader::MayHaveMore() const {
  const int held = end_ - start_;
  if (held >= kNetHeaderBytes) {
    const int length = HeldLength();
    if (length > kNetMaxPayload || held >= kNetHeaderBytes + length) return true;
  }
  return lastReceiveFilled_;
}

int NetFrameReader::ReadSlot(int slot, double nowMs, double stallMs) {
  return Read(ReceiveFromSlot, &slot, nowMs, stallMs);
}

void NetSendQueue::MakeRoom(size_t size) {
  if (bytes_.size() + size <= bytes_.capacity()) return;
  if (head_ > 0) {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
  const size_t needed = bytes_.size() + size;
  if (needed > bytes_.capacity()) bytes_.reserve(needed + needed / 4);
}

void NetSendQueue::Account(size_t size, double nowMs, int source) {
  appended_ += size;
  Share& share = fromSource_[source];
  share.bytes += size;
  if (!runs_.empty() && runs_.back().source == source && nowMs - runs_.back().atMs < kMarkGrainMs) {
    runs_.back().end = appended_;
  } else {
    runs_.push_back(Run{appended_, nowMs, source});
    ++share.runs;
  }
}

uint8_t* NetSendQueue::Append(const uint8_t* from, size_t size, double nowMs, int source) {
  MakeRoom(size);
  const size_t at = bytes_.size();
  bytes_.insert(bytes_.end(), from, from + size);
  Account(size, nowMs, source);
  return bytes_.data() + at;
}

void NetSendQueue::AppendCopies(const uint8_t* frame, size_t size, const uint16_t* tos, size_t copies, double nowMs,
                                int source) {
  if (copies == 0) return;
  const size_t total = size * copies;
  MakeRoom(total);
  const size_t at = bytes_.size();
  bytes_.resize(at + total);
  // the frame once, then the copies made so far copied behind themselves, so
  // that thousands of small copies cost a handful of block copies
  uint8_t* first = bytes_.data() + at;
  std::memcpy(first, frame, size);
  for (size_t done = size; done < total;) {
    const size_t step = done < total - done ? done : total - done;
    std::memcpy(first + done, first, step);
    done += step;
  }
  uint8_t* to = first + 3;
  for (size_t i = 0; i < copies; ++i, to += size) {
    to[0] = static_cast<uint8_t>(tos[i]);
    to[1] = static_cast<uint8_t>(tos[i] >> 8);
  }
  Account(total, nowMs, source);
}

void NetSendQueue::Taken(size_t n) {
  head_ += n;
  while (n > 0 && !runs_.empty()) {
    Run& run = runs_.front();
    const size_t inRun = static_cast<size_t>(run.end - sent_);
    const size_t take = n < inRun ? n : inRun;
    sent_ += take;
    n -= take;
    auto from = fromSource_.find(run.source);
    if (from != fromSource_.end()) {
      from->second.bytes -= take;
      if (take == inRun) --from->second.runs;
      if (from->second.bytes == 0 && from->second.runs == 0) fromSource_.erase(from);
    }
    if (take == inRun) runs_.pop_front();
  }
  if (Pending() == 0) {
    bytes_.clear();
    head_ = 0;
  }
}

void NetSendQueue::Clear() {
  // a burst's buffer is not kept for the quiet after it
  if (bytes_.capacity() > 64 * 1024)
    std::vector<uint8_t>().swap(bytes_);
  else
    bytes_.clear();
  head_ = 0;
  appended_ = sent_ = 0;
  runs_.clear();
  fromSource_.clear();
}
