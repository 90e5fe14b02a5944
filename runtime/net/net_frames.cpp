// Building frames and assembling them from a connection's byte stream.
#include "runtime/net/net_frames.h"

#include <algorithm>
#include <cmath>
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

// Room for size more bytes behind the source's: where they go. The buffer is
// written with plain copies and grows by a quarter; the bytes already staged
// go first, and a source that starts afresh takes the queue's spare buffer.
uint8_t* NetSendQueue::Room(Source& from, size_t size) {
  std::vector<uint8_t>& bytes = from.bytes;
  if (from.end + size > bytes.size() && from.head > 0) {
    const size_t left = from.end - from.head;
    if (left > 0) std::memmove(bytes.data(), bytes.data() + from.head, left);
    from.head = 0;
    from.end = left;
  }
  const size_t needed = from.end + size;
  if (needed > bytes.size()) {
    if (from.end == 0 && spare_.size() >= needed)
      bytes.swap(spare_);
    else
      bytes.resize(needed + needed / 4);
  }
  uint8_t* at = bytes.data() + from.end;
  from.end += size;
  return at;
}

void NetSendQueue::Account(Source& from, int source, uint32_t frameBytes, uint32_t frames, double nowMs) {
  const size_t size = static_cast<size_t>(frameBytes) * frames;
  if (!Counts(from)) ++sharing_;
  from.window = window_;
  if (from.queued == 0) {
    if (from.staged == 0) ++waiting_;
    turns_.push_back(source);
  }
  from.queued += size;
  queued_ += size;
  // a source's appends merge only while nothing of another came between, so
  // a run costs what it did in one queue for all
  if (lastSource_ == source && !from.runs.empty() && from.runs.back().frameBytes == frameBytes &&
      nowMs - from.runs.back().atMs < kMarkGrainMs) {
    from.runs.back().frames += frames;
  } else {
    from.runs.push_back(Run{frameBytes, frames, nowMs});
    ++runs_;
  }
  lastSource_ = source;
  // the stage is topped up as the connection takes it; an empty one at once,
  // so there is always something to write while anything waits
  if (staged_ == 0) Refill();
}

void NetSendQueue::Append(const uint8_t* from, size_t size, double nowMs, int source) {
  if (size == 0) return;
  Advance(nowMs);  // first: it may let an entry go
  Source& queue = sources_[source];
  std::memcpy(Room(queue, size), from, size);
  Account(queue, source, static_cast<uint32_t>(size), 1, nowMs);
}

void NetSendQueue::AppendCopies(const uint8_t* frame, size_t size, const uint16_t* tos, size_t copies, double nowMs,
                                int source) {
  if (copies == 0 || size == 0) return;
  const size_t total = size * copies;
  Advance(nowMs);  // first: it may let an entry go
  Source& queue = sources_[source];
  // the frame once, then the copies made so far copied behind themselves, so
  // that thousands of small copies cost a handful of block copies
  uint8_t* first = Room(queue, total);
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
  Account(queue, source, static_cast<uint32_t>(size), static_cast<uint32_t>(copies), nowMs);
}

void NetSendQueue::Refill() {
  if (staged_ >= stageBytes_ || turns_.empty()) return;
  size_t fruitless = 0;  // turns in a row that staged nothing
  while (staged_ < stageBytes_ && !turns_.empty()) {
    const int source = turns_.front();
    Source& from = sources_[source];
    if (!from.inTurn) {
      from.deficit += kTurnBytes;
      from.inTurn = true;
    }
    Run& run = from.runs.front();
    if (run.frameBytes > from.deficit) {
      // its turn is over: the next source's begins
      from.inTurn = false;
      turns_.pop_front();
      turns_.push_back(source);
      if (++fruitless >= turns_.size()) {
        SkipFruitlessRounds();
        fruitless = 0;
      }
      continue;
    }
    fruitless = 0;
    // as many of the run's frames at once as the turn and the stage take
    const size_t room = stageBytes_ - staged_;
    size_t frames = std::min<size_t>(run.frames, from.deficit / run.frameBytes);
    frames = std::min(frames, (room + run.frameBytes - 1) / run.frameBytes);
    const size_t size = frames * run.frameBytes;
    const uint8_t* frame = from.bytes.data() + from.head;
    if (stageHead_ + staged_ + size > stage_.size()) MakeStageRoom(size);
    std::memcpy(stage_.data() + stageHead_ + staged_, frame, size);
    from.head += size;
    from.queued -= size;
    from.staged += size;
    from.deficit -= size;
    queued_ -= size;
    staged_ += size;
    if (!stagedRuns_.empty() && stagedRuns_.back().source == source) {
      stagedRuns_.back().bytes += size;
    } else {
      stagedRuns_.push_back(Staged{source, size, run.atMs});
    }
    run.frames -= static_cast<uint32_t>(frames);
    if (run.frames == 0) {
      from.runs.pop_front();
      --runs_;
    }
    if (from.queued == 0) {
      // a source that has nothing left keeps no credit for later
      from.deficit = 0;
      from.inTurn = false;
      turns_.pop_front();
      from.head = from.end = 0;
    }
  }
}

// The stage's bytes move to its start, and it grows to take size more. It
// is a buffer of its own size, written with plain copies: the stage is
// filled at every turn.
void NetSendQueue::MakeStageRoom(size_t size) {
  if (stageHead_ > 0 && staged_ > 0) std::memmove(stage_.data(), stage_.data() + stageHead_, staged_);
  stageHead_ = 0;
  if (staged_ + size > stage_.size()) stage_.resize(std::max(staged_ + size, stageBytes_ + size));
}

void NetSendQueue::Advance(double nowMs) {
  const int64_t window = static_cast<int64_t>(std::floor(nowMs / kRecentMs));
  if (window <= window_) return;
  window_ = window;
  sharing_ = 0;
  for (auto from = sources_.begin(); from != sources_.end();) {
    if (Counts(from->second)) {
      ++sharing_;
      ++from;
    } else {
      from = sources_.erase(from);
    }
  }
}

// A round in which no source's next frame fits its credit stages nothing:
// the rounds up to the one in which the first of them fits are given at once,
// so frames much bigger than a turn cost a round each, not one per turn.
void NetSendQueue::SkipFruitlessRounds() {
  size_t rounds = SIZE_MAX;
  for (const int source : turns_) {
    const Source& from = sources_[source];
    const size_t missing = from.runs.front().frameBytes - from.deficit;
    rounds = std::min(rounds, (missing + kTurnBytes - 1) / kTurnBytes);
  }
  if (rounds > 1)
    for (const int source : turns_) sources_[source].deficit += (rounds - 1) * kTurnBytes;
}

void NetSendQueue::Taken(size_t n) {
  // past the stage: the bytes staged after it, in the order they are served
  while (n > 0 && staged_ > 0) {
    const size_t part = n < staged_ ? n : staged_;
    TakeStaged(part);
    n -= part;
    Refill();
  }
}

void NetSendQueue::TakeStaged(size_t n) {
  stageHead_ += n;
  staged_ -= n;
  sent_ += n;
  while (n > 0 && !stagedRuns_.empty()) {
    Staged& run = stagedRuns_.front();
    const size_t take = n < run.bytes ? n : run.bytes;
    n -= take;
    run.bytes -= take;
    auto from = sources_.find(run.source);
    if (from != sources_.end()) {
      from->second.staged -= take;
      Source& emptied = from->second;
      if (emptied.staged == 0 && emptied.queued == 0) {
        // its entry stays for its next frames, which usually come soon: only
        // a big buffer goes
        --waiting_;
        if (!Counts(emptied)) --sharing_;
        if (emptied.bytes.size() > kKeptBytes) {
          if (emptied.bytes.size() > spare_.size() && emptied.bytes.size() <= kSpareBytes) spare_.swap(emptied.bytes);
          std::vector<uint8_t>().swap(emptied.bytes);
        }
      }
    }
    if (run.bytes == 0) stagedRuns_.pop_front();
  }
  if (staged_ == 0) stageHead_ = 0;
}

double NetSendQueue::OldestWaitMs(double nowMs) const {
  if (Pending() == 0) return 0;
  double oldest = nowMs;
  for (const Staged& run : stagedRuns_) oldest = run.atMs < oldest ? run.atMs : oldest;
  for (const auto& from : sources_)
    if (!from.second.runs.empty() && from.second.runs.front().atMs < oldest) oldest = from.second.runs.front().atMs;
  return nowMs - oldest;
}

void NetSendQueue::Clear() {
  sources_.clear();
  turns_.clear();
  // a burst's stage is not kept for the quiet after it
  if (stage_.size() > 64 * 1024) std::vector<uint8_t>().swap(stage_);
  std::vector<uint8_t>().swap(spare_);
  stageHead_ = 0;
  stagedRuns_.clear();
  staged_ = queued_ = runs_ = waiting_ = sharing_ = 0;
  lastSource_ = kNobody;
  sent_ = 0;
}
