// The host's rule of fairness (net_fairness.h): reader rooms shared among
// their sources, parked frames, holds and misses, the floor and the clocks.
#include "runtime/net/net_fairness.h"

#include <algorithm>

// --- small types ---

bool NetIdAllowance::Take(double nowMs, double rate, double most) {
  ids = std::min(most, ids + (nowMs - sinceMs) * rate / 1000);
  sinceMs = nowMs;
  if (ids < 1) return false;
  ids -= 1;
  return true;
}

double NetStallClock::Start(double nowMs) {
  if (sinceMs_ < 0) return 0;
  const double stood = nowMs - sinceMs_;
  sinceMs_ = -1;
  return stood;
}

bool NetFloorJudge::Judge(uint64_t offeredEver, uint64_t takenEver, double nowMs, double windowMs,
                          double floorBytesPerSecond) {
  if (windowStartMs_ < 0 || nowMs - windowStartMs_ < windowMs) {
    if (windowStartMs_ < 0) {
      windowStartMs_ = nowMs;
      offeredAtStart_ = offeredEver;
      takenAtStart_ = takenEver;
    }
    return false;
  }
  const double floor = floorBytesPerSecond * (nowMs - windowStartMs_) / 1000;
  const bool slow = static_cast<double>(offeredEver - offeredAtStart_) > floor &&
                    static_cast<double>(takenEver - takenAtStart_) < floor;
  windowStartMs_ = nowMs;
  offeredAtStart_ = offeredEver;
  takenAtStart_ = takenEver;
  return slow;
}

bool NetParking::HasFor(int reader) const { return forReader_.count(reader) > 0; }

void NetParking::Park(int reader, const uint8_t* bytes, size_t size) {
  frames_.push_back(Frame{reader, std::vector<uint8_t>(bytes, bytes + size)});
  ++forReader_[reader];
  used_ += Cost(size);
}

// --- a connection's state ---

struct NetHostScheduler::Connection {
  int slot = -1;
  bool own = false;
  int64_t credit = 0;       // its share left in this pass (below 0: its debt)
  NetSendQueue out;         // bytes waiting for it as a reader
  NetParking parking;       // its frames waiting for room at their readers
  size_t parkPromised = 0;  // parking promised to this pass's frames
  // the readers this pass's frames were promised parking for: the frames
  // behind them for the same reader park too, so none goes ahead
  std::vector<int> parkPromisedFor;
  double heldSinceMs = -1;  // held (not read) since, -1 when it is read
  // held lately: what it was held, less kHoldMs for each kHoldPeriodMs since
  double heldMs = 0;
  double heldCountedMs = 0;  // when heldMs was last brought up to date
  std::vector<int> missingAt;  // readers its frames are missed at until they catch up
  NetFloorJudge floor;
  NetPaceMark pace;
  // what it was last offered and may still be handed (SIZE_MAX: no bound),
  // and the stage it was offered
  size_t offered = SIZE_MAX, stage = NetSendQueue::kStageBytes;
  uint64_t offeredEver = 0;  // unicast bytes offered to it as a reader
  double pendingSinceMs = -1;  // since when bytes wait in out without a pause
  // its frame waiting for the budget: since which pass, with how many
  // waiting before it then
  uint64_t waitBeganPass = 0;
  uint64_t waitAhead = 0;
  double lastTookMs = 0;
  NetStallClock stall;
  NetIdleClock idle;
  NetIdAllowance ids{0};
};


NetHostScheduler::NetHostScheduler(double idsInAll) : bySlot_(kSlots), idsInAll_{idsInAll} {}

NetHostScheduler::~NetHostScheduler() = default;

// --- connections ---

void NetHostScheduler::Open(int slot, double nowMs, bool own) {
  if (slot < 0 || slot >= kSlots) return;
  if (bySlot_[slot]) Close(slot);
  bySlot_[slot].reset(new Connection);
  Connection& c = *bySlot_[slot];
  c.slot = slot;
  c.own = own;
  c.idle = NetIdleClock(nowMs);
  c.ids = NetIdAllowance{64, nowMs};
  c.lastTookMs = nowMs;
  open_.push_back(slot);
}

// Frames parked for it by others are missed as their senders' parking is
// next looked at.
void NetHostScheduler::Close(int slot) {
  if (Find(slot) == nullptr) return;
  if (bySlot_[slot]->heldSinceMs >= 0) --counters_.heldNow;
  bySlot_[slot].reset();
  open_.erase(std::remove(open_.begin(), open_.end(), slot), open_.end());
  turns_.erase(std::remove(turns_.begin(), turns_.end(), slot), turns_.end());
}

NetHostScheduler::Connection* NetHostScheduler::Find(int slot) const {
  return slot >= 0 && slot < kSlots ? bySlot_[slot].get() : nullptr;
}

NetSendQueue& NetHostScheduler::Out(int slot) { return Find(slot)->out; }
NetIdleClock& NetHostScheduler::Idle(int slot) { return Find(slot)->idle; }

size_t NetHostScheduler::ParkedBytes(int slot) const {
  const Connection* c = Find(slot);
  return c ? c->parking.used() : 0;
}

bool NetHostScheduler::Held(int slot) const {
  const Connection* c = Find(slot);
  return c && c->heldSinceMs >= 0;
}

bool NetHostScheduler::TakeId(int slot, double nowMs, double rate, double most, double rateInAll, double mostInAll) {
  Connection* c = Find(slot);
  if (c == nullptr) return false;
  if (c->own) return true;
  NetIdAllowance mine = c->ids, all = idsInAll_;
  if (!mine.Take(nowMs, rate, most) || !all.Take(nowMs, rateInAll, mostInAll)) return false;
  c->ids = mine;
  idsInAll_ = all;
  return true;
}

// --- shares and credit ---

void NetHostScheduler::RenewShares(int connections, int64_t passBudget, int64_t minShare, bool readNothing) {
  const int64_t share = std::max(passBudget / std::max(connections, 1), minShare);
  int64_t passes = 1;
  if (readNothing)
    for (int slot : open_) {
      const Connection& c = *bySlot_[slot];
      if (c.credit <= 0) passes = std::max(passes, -c.credit / share + 1);
    }
  for (int slot : open_) {
    Connection& c = *bySlot_[slot];
    c.credit = std::min(c.credit + passes * share, share);
    if (readNothing && InDebt(slot)) ++counters_.debtsPastIdlePass;
  }
}

void NetHostScheduler::Charge(int slot, int64_t cost) {
  Connection* c = Find(slot);
  if (c == nullptr || c->own) return;
  counters_.charged += cost;
  c->credit -= cost;
  counters_.debtPeak = std::max(counters_.debtPeak, -c->credit);
}

bool NetHostScheduler::InDebt(int slot) const {
  const Connection* c = Find(slot);
  return c != nullptr && !c->own && c->credit <= 0;
}

// --- turns ---

void NetHostScheduler::WaitForBudget(int slot, uint64_t pass, bool fresh) {
  Connection* c = Find(slot);
  if (c == nullptr) return;
  if (fresh) {
    c->waitBeganPass = pass;
    c->waitAhead = turns_.size();
  }
  turns_.push_back(slot);
}

std::vector<int> NetHostScheduler::TakeTurns() {
  std::vector<int> turns;
  turns.swap(turns_);
  return turns;
}

bool NetHostScheduler::MayRead(int slot, int n, bool inTurn) const {
  if (inTurn) return n == 0;
  return !InDebt(slot);
}

void NetHostScheduler::TookWaitingFrame(int slot, uint64_t pass) {
  const Connection* c = Find(slot);
  if (c == nullptr) return;
  const uint64_t waited = pass - c->waitBeganPass;
  counters_.waitPassesPeak = std::max(counters_.waitPassesPeak, waited);
  if (waited > c->waitAhead + 1) ++counters_.waitsPastBound;
}

// --- rooms ---

// A source's share of the reader's room: the room divided among the sources
// sharing it (NetSendQueue::SourcesSharing, itself counted), and its own
// window whatever the others hold. Room promised to this pass's frames counts as taken.
size_t NetHostScheduler::RoomLeft(const Connection& reader, int source) const {
  const uint64_t key = static_cast<uint64_t>(reader.slot) << 32 | static_cast<uint32_t>(source);
  auto promisedIt = promised_.find(key);
  const size_t mine = reader.out.FootprintFrom(source) + (promisedIt == promised_.end() ? 0 : promisedIt->second);
  auto toIt = promisedTo_.find(reader.slot);
  const size_t all = reader.out.Footprint() + (toIt == promisedTo_.end() ? 0 : toIt->second);
  const size_t sources = reader.out.SourcesSharing() + (reader.out.Sharing(source) ? 0 : 1);
  const size_t share = std::max(kReaderRoom / sources, kWindowBytes);
  size_t left = mine >= share ? 0 : share - mine;
  // past its window, the room shared must hold it too
  const size_t window = mine >= kWindowBytes ? 0 : kWindowBytes - mine;
  const size_t shared = all >= kReaderRoom ? 0 : kReaderRoom - all;
  left = std::min(left, std::max(window, shared));
  return left;
}

bool NetHostScheduler::FitsRoom(const Connection& reader, int source, size_t bytes) const {
  return RoomLeft(reader, source) >= bytes + NetSendQueue::kRunBytes;
}

// Whether the sender's frames are missed at reader: once a hold ran out, until
// the reader has taken every byte of the sender's it had queued.
bool NetHostScheduler::Missing(Connection& sender, int reader) {
  auto at = std::find(sender.missingAt.begin(), sender.missingAt.end(), reader);
  if (at == sender.missingAt.end()) return false;
  const Connection* r = Find(reader);
  if (r != nullptr && r->out.FootprintFrom(sender.slot) > 0) return true;
  sender.missingAt.erase(at);
  return false;
}

// The hold ran out: the frames parked for each reader are missed, and so are
// the sender's next ones for it until it catches up.
void NetHostScheduler::MissParked(Connection& sender) {
  std::vector<int>& missing = sender.missingAt;
  for (const NetParking::Frame& frame : sender.parking.frames())
    if (std::find(missing.begin(), missing.end(), frame.reader) == missing.end()) missing.push_back(frame.reader);
  const size_t missed = sender.parking.RemoveIf([](const NetParking::Frame&) { return true; });
  counters_.missed += missed;
  ++counters_.holdsExpired;
}

void NetHostScheduler::Append(Connection& reader, int source, const uint8_t* bytes, size_t size, double nowMs) {
  if (reader.out.Pending() == 0) reader.pendingSinceMs = nowMs;
  reader.out.Append(bytes, size, nowMs, source);
  counters_.queuePeak = std::max(counters_.queuePeak, reader.out.Footprint());
}

// --- reading ---

void NetHostScheduler::BeginPass() {
  promised_.clear();
  promisedTo_.clear();
  for (int slot : open_) {
    bySlot_[slot]->parkPromised = 0;
    bySlot_[slot]->parkPromisedFor.clear();
  }
}

bool NetHostScheduler::MayTake(int sender, int reader, size_t bytes, double nowMs) {
  Connection* s = Find(sender);
  if (s == nullptr || s->own) return true;
  Connection* r = Find(reader);
  bool fits = false;
  if (r != nullptr && r->own) {
    fits = true;
  } else if (r != nullptr && Missing(*s, reader)) {
    fits = true;  // missed as it is served: nothing to promise
  } else if (r != nullptr && !s->parking.HasFor(reader) &&
             std::find(s->parkPromisedFor.begin(), s->parkPromisedFor.end(), reader) == s->parkPromisedFor.end() &&
             FitsRoom(*r, sender, bytes)) {
    const size_t cost = bytes + NetSendQueue::kRunBytes;
    promised_[static_cast<uint64_t>(reader) << 32 | static_cast<uint32_t>(sender)] += cost;
    promisedTo_[reader] += cost;
    fits = true;
  } else if (s->parking.used() + s->parkPromised + NetParking::Cost(bytes) <= kParkBytes) {
    s->parkPromised += NetParking::Cost(bytes);
    if (std::find(s->parkPromisedFor.begin(), s->parkPromisedFor.end(), reader) == s->parkPromisedFor.end())
      s->parkPromisedFor.push_back(reader);
    fits = true;
  }
  if (s->heldSinceMs < 0) {
    s->heldMs = std::max(0.0, s->heldMs - (nowMs - s->heldCountedMs) * kHoldMs / kHoldPeriodMs);
    s->heldCountedMs = nowMs;
  }
  if (!fits && s->heldSinceMs < 0) {
    s->heldSinceMs = nowMs;
    counters_.heldPeak = std::max(counters_.heldPeak, ++counters_.heldNow);
  }
  if (!fits && s->heldMs + (nowMs - s->heldSinceMs) < kHoldMs) return false;
  if (s->heldSinceMs >= 0) {
    s->heldMs += nowMs - s->heldSinceMs;
    s->heldCountedMs = nowMs;
    s->heldSinceMs = -1;
    --counters_.heldNow;
  }
  if (!fits) {
    // held its time in all: what it parked is missed, and so is this frame
    // when its reader is one of them
    if (reader >= 0 && std::find(s->missingAt.begin(), s->missingAt.end(), reader) == s->missingAt.end())
      s->missingAt.push_back(reader);
    MissParked(*s);
  }
  return true;
}

// --- serving ---

NetHostScheduler::Serve NetHostScheduler::Unicast(int source, int reader, const uint8_t* bytes, size_t size,
                                                  double nowMs) {
  Connection* r = Find(reader);
  if (r == nullptr) return Serve::kMissed;
  Connection* s = Find(source);
  r->offeredEver += size;
  const size_t cost = size + NetSendQueue::kRunBytes;
  const uint64_t key = static_cast<uint64_t>(reader) << 32 | static_cast<uint32_t>(source);
  auto promise = promised_.find(key);
  if (promise != promised_.end() && promise->second >= cost) {
    // room promised as it was read: it goes in whatever came since
    promise->second -= cost;
    promisedTo_[reader] -= cost;
    Append(*r, source, bytes, size, nowMs);
    return Serve::kQueued;
  }
  if (s != nullptr && !s->own && Missing(*s, reader)) {
    ++counters_.missed;
    return Serve::kMissed;
  }
  const bool parkedBefore = s != nullptr && s->parking.HasFor(reader);
  if (!parkedBefore && FitsRoom(*r, source, size)) {
    Append(*r, source, bytes, size, nowMs);
    return Serve::kQueued;
  }
  if (s == nullptr || s->own || s->parking.used() + NetParking::Cost(size) > kParkBytes + s->parkPromised) {
    ++counters_.missed;
    return Serve::kMissed;
  }
  s->parkPromised -= std::min(s->parkPromised, NetParking::Cost(size));
  s->parking.Park(reader, bytes, size);
  counters_.parkedPeak = std::max<uint64_t>(counters_.parkedPeak, s->parking.used());
  return Serve::kParked;
}

size_t NetHostScheduler::CopiesFit(int source, int reader, size_t size, size_t copies) const {
  const Connection* r = Find(reader);
  if (r == nullptr || copies == 0) return 0;
  if (r->own) return copies;
  const Connection* s = Find(source);
  if (s != nullptr && s->parking.HasFor(reader)) return 0;
  const size_t left = RoomLeft(*r, source);
  if (left <= NetSendQueue::kRunBytes) return 0;
  return std::min(copies, (left - NetSendQueue::kRunBytes) / size);
}

size_t NetHostScheduler::QueueCopies(int source, int reader, const uint8_t* frame, size_t size, const uint16_t* tos,
                                     size_t copies, double nowMs) {
  Connection* r = Find(reader);
  const size_t made = CopiesFit(source, reader, size, copies);
  counters_.missed += copies - made;
  if (made == 0) return 0;
  if (r->out.Pending() == 0) r->pendingSinceMs = nowMs;
  r->out.AppendCopies(frame, size, tos, made, nowMs, source);
  counters_.queuePeak = std::max(counters_.queuePeak, r->out.Footprint());
  return made;
}

// --- what readers took ---

void NetHostScheduler::Took(int reader, size_t n, double nowMs) {
  Connection* r = Find(reader);
  if (r == nullptr || n == 0) return;
  if (r->offered != SIZE_MAX) {
    // staged no further than what it may still be handed
    r->offered = n < r->offered ? r->offered - n : 0;
    r->out.SetStageBytes(std::min(r->stage, r->offered));
  }
  r->out.Taken(n);
  r->pace.Took(n, nowMs);
  r->lastTookMs = nowMs;
  r->pendingSinceMs = r->out.Pending() > 0 ? nowMs : -1;
}

bool NetHostScheduler::AsksUnsent(int reader, size_t most, double nowMs) const {
  const Connection* r = Find(reader);
  return r != nullptr && r->pace.Mark(most, nowMs) < most;
}

size_t NetHostScheduler::Offer(int reader, int unsent, size_t most, double nowMs) {
  Connection* r = Find(reader);
  if (r == nullptr) return SIZE_MAX;
  const size_t mark = r->pace.Mark(most, nowMs);
  // a reader that takes much is handed more at once, in fewer calls, and
  // still little goes ahead of a source's next frame
  r->stage = std::min(std::max(mark / 4, NetSendQueue::kStageBytes), kMostStageBytes);
  r->offered = SIZE_MAX;
  if (mark >= most) {
    // handed what its system takes, as if no mark were set
    r->out.SetStageBytes(r->stage);
    return SIZE_MAX;
  }
  if (unsent < 0) {
    r->offered = mark;
  } else {
    const size_t held = static_cast<size_t>(unsent);
    r->offered = held >= mark ? 0 : mark - held;
    r->pace.Found(held, mark, most);
  }
  r->out.SetStageBytes(std::min(r->stage, r->offered));
  return r->offered;
}

void NetPaceMark::Took(size_t n, double nowMs) {
  const double age = nowMs - windowBeganMs_;
  if (age >= kWindowMs) {
    lastWindow_ = age < 2 * kWindowMs ? inWindow_ : 0;
    inWindow_ = 0;
    windowBeganMs_ = nowMs;
  }
  inWindow_ += n;
}

void NetPaceMark::Found(size_t unsent, size_t mark, size_t most) {
  if (unsent == 0)
    raised_ = std::min(std::max(2 * mark, 2 * kLeastBytes), most);
  else if (unsent >= mark)
    raised_ /= 2;
}

size_t NetPaceMark::Mark(size_t most, double nowMs) const {
  const double age = nowMs - windowBeganMs_;
  uint64_t taken = 0;
  if (age < kWindowMs)
    taken = inWindow_ > lastWindow_ ? inWindow_ : lastWindow_;
  else if (age < 2 * kWindowMs)
    taken = inWindow_;
  size_t mark = static_cast<size_t>(static_cast<double>(taken) * kAheadMs / kWindowMs);
  if (mark < raised_) mark = raised_;
  if (mark < kLeastBytes) return kLeastBytes < most ? kLeastBytes : most;
  return mark < most ? mark : most;
}

// In order per reader: a frame behind one that does not fit stays parked too.
// Frames for readers that are gone are missed.
void NetHostScheduler::Unpark(double nowMs) {
  for (int slot : open_) {
    Connection& sender = *bySlot_[slot];
    if (sender.parking.empty()) continue;
    std::vector<int> blocked;
    sender.parking.RemoveIf([&](const NetParking::Frame& frame) {
      Connection* r = Find(frame.reader);
      if (r == nullptr) {
        ++counters_.missed;
        return true;
      }
      if (std::find(blocked.begin(), blocked.end(), frame.reader) != blocked.end()) return false;
      if (!FitsRoom(*r, slot, frame.bytes.size())) {
        blocked.push_back(frame.reader);
        return false;
      }
      Append(*r, slot, frame.bytes.data(), frame.bytes.size(), nowMs);
      return true;
    });
  }
}

// --- the clocks ---

void NetHostScheduler::ReadAgain(int slot, NetFrameReader& reader, double nowMs) {
  Connection* c = Find(slot);
  if (c != nullptr && c->stall.stopped()) reader.Resume(c->stall.Start(nowMs));
}

bool NetHostScheduler::FrameStalled(int slot, NetFrameReader& reader, bool notRead, double nowMs, double stallMs) {
  Connection* c = Find(slot);
  if (c == nullptr) return false;
  if (notRead) {
    c->stall.Stop(nowMs);
    return false;
  }
  ReadAgain(slot, reader, nowMs);
  return reader.Stalled(nowMs, stallMs);
}

NetHostScheduler::Drop NetHostScheduler::Judge(int slot, double nowMs, double stallMs) {
  Connection* r = Find(slot);
  if (r == nullptr || r->own) return Drop::kKeep;
  if (r->idle.idle() && nowMs - r->idle.sinceMs() > stallMs) return Drop::kIdle;
  if (r->out.Pending() > 0 && r->pendingSinceMs >= 0 && nowMs - r->pendingSinceMs > stallMs) {
    ++counters_.stuckDropped;
    return Drop::kStuck;
  }
  if (r->floor.Judge(r->offeredEver, r->out.TakenEver(), nowMs, stallMs, kSlowReaderBytesPerSecond)) {
    ++counters_.slowDropped;
    return Drop::kSlow;
  }
  return Drop::kKeep;
}

int NetHostScheduler::IdleLongest() const {
  int longest = -1;
  for (int slot : open_) {
    const Connection& c = *bySlot_[slot];
    if (c.own || !c.idle.idle()) continue;
    if (longest < 0 || c.idle.sinceMs() < bySlot_[longest]->idle.sinceMs()) longest = slot;
  }
  return longest;
}
