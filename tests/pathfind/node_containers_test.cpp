// The node pool, the fixed deque (its edge cases and a model run against
// std::deque) and the node hash table with its cursor.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "runtime/pathfind/fixed_deque.h"
#include "runtime/pathfind/node_factory.h"
#include "runtime/pathfind/node_hash_table.h"

namespace {

// --- NodeFactory ---

TEST(NodeFactory, HandsOutEachNodeOnceAndTakesThemBackAsAStack) {
  NodeFactory factory;
  EXPECT_EQ(factory.Take(), nullptr);  // no pool yet
  ASSERT_TRUE(factory.Reserve(3));
  Node* a = factory.Take();
  Node* b = factory.Take();
  Node* c = factory.Take();
  ASSERT_TRUE(a && b && c);
  EXPECT_TRUE(a != b && b != c && a != c);
  EXPECT_EQ(factory.Take(), nullptr);  // exhausted: nothing, not a crash
  // Release takes a number of nodes, not a pointer: the one handed out last goes back first, so
  // the next Take gives c again.
  factory.Release(1);
  EXPECT_EQ(factory.Take(), c);
  // Three nodes are out and ten are released; the used count stops at 0, and the next Take starts
  // again from a.
  factory.Release(10);  // never below the start
  EXPECT_EQ(factory.Used(), 0u);
  EXPECT_EQ(factory.Take(), a);
}

TEST(NodeFactory, ReserveZeroFailsAndKeepsTheOldPool) {
  NodeFactory factory;
  ASSERT_TRUE(factory.Reserve(2));
  Node* first = factory.Take();
  // A refused Reserve must leave both the pool and its used count alone, since first still points
  // into it.
  EXPECT_FALSE(factory.Reserve(0));
  EXPECT_EQ(factory.Count(), 2u);
  EXPECT_EQ(factory.Used(), 1u);
  factory.Release(1);
  EXPECT_EQ(factory.Take(), first);
  ASSERT_TRUE(factory.Reserve(5));  // a new pool starts empty
  EXPECT_EQ(factory.Count(), 5u);
  EXPECT_EQ(factory.Used(), 0u);
}

// --- FixedDeque ---

std::vector<int> Contents(FixedDeque<int>& d) {
  std::vector<int> out;
  // At counts from the head, so the result is in logical order even when the elements wrap around
  // the array's end.
  for (uint32_t i = 0; i < d.Size(); ++i) out.push_back(*d.At(i));
  return out;
}

TEST(FixedDeque, PushFrontWrapsBelowZeroAndEraseAtFrontRemovesIt) {
  FixedDeque<int> d(4);
  EXPECT_TRUE(d.IsEmpty());
  EXPECT_EQ(d.PushBack(1), 1);
  EXPECT_EQ(d.PushFront(2), 1);
  // The 1 went to index 0 and moved the tail to 1. The push to the front then stepped the head
  // from 0 back to 3, the last index of four. The tail is one past the last element.
  EXPECT_EQ(d.Head(), 3u);
  EXPECT_EQ(d.Tail(), 1u);
  EXPECT_EQ(Contents(d), (std::vector<int>{2, 1}));
  EXPECT_EQ(d.EraseAt(0), 1);
  EXPECT_EQ(Contents(d), std::vector<int>{1});
}

TEST(FixedDeque, FullByInsertAtReportsCapacityAndRefusesPushes) {
  FixedDeque<int> d(3);
  EXPECT_EQ(d.InsertAt(0, 10), 1);
  EXPECT_EQ(d.InsertAt(1, 30), 1);
  EXPECT_EQ(d.InsertAt(1, 20), 1);  // a middle insertion: rebuilt through the scratch array
  EXPECT_EQ(d.Size(), 3u);
  // Three elements in three slots bring the tail round to 0 again, where it also stands in an
  // empty deque. The position of the tail alone therefore can't tell full from empty.
  EXPECT_EQ(d.Tail(), 0u);
  EXPECT_EQ(*d.Back(), 30);  // tail 0: the last array slot
  EXPECT_EQ(d.PushBack(40), 0);
  EXPECT_EQ(d.PushFront(40), 0);
  EXPECT_EQ(d.InsertAt(1, 40), 0);
  EXPECT_EQ(Contents(d), (std::vector<int>{10, 20, 30}));
}

TEST(FixedDeque, IndexesPastTheEndFailInsteadOfWrappingOntoAnEnd) {
  FixedDeque<int> d(4);
  d.PushBack(1);
  d.PushBack(2);
  // 2 + 4 and 4 would land on the tail and the head after one wrap
  EXPECT_EQ(d.InsertAt(6, 9), 0);
  // Inserting is allowed from 0 up to the size, where the size itself appends; erasing ends one
  // earlier. With two elements, 2 is valid for InsertAt but not for EraseAt.
  EXPECT_EQ(d.InsertAt(4, 9), 0);
  EXPECT_EQ(d.EraseAt(5), 0);
  EXPECT_EQ(d.EraseAt(2), 0);
  EXPECT_EQ(Contents(d), (std::vector<int>{1, 2}));
}

TEST(FixedDeque, ZeroCapacityRefusesEveryPush) {
  // The default constructor leaves no room at all, so any wrap by the capacity would divide by
  // zero unless it is ruled out first. Reset gives the deque its room later.
  FixedDeque<int> d;
  EXPECT_EQ(d.PushBack(1), 0);
  EXPECT_EQ(d.PushFront(1), 0);
  EXPECT_EQ(d.InsertAt(0, 1), 0);
  EXPECT_EQ(d.PopBack(), 0);
  EXPECT_EQ(d.Size(), 0u);
  EXPECT_EQ(d.Reset(2), 1);
  EXPECT_EQ(d.PushBack(1), 1);
}

// Every operation, including the failing ones, against std::deque with the
// same capacity rule; a small capacity keeps the deque wrapping and filling up.
TEST(FixedDeque, BehavesLikeABoundedStdDequeOverSeededOperations) {
  constexpr uint32_t kCapacity = 7;
  FixedDeque<int> d(kCapacity);
  std::deque<int> model;
  // A fixed seed gives the same operations on each run with the same library, so the op number in
  // a failure message leads back to the same state.
  std::mt19937 rng(4711);
  for (int op = 0; op < 10000; ++op) {
    const int value = op;
    const uint32_t n = static_cast<uint32_t>(model.size());
    // Size and fullness are taken before the operation, because they decide what it has to return
    // and whether the model changes too.
    const bool full = n == kCapacity;
    // indexes up to n + 2: past the end must fail
    const uint32_t i = std::uniform_int_distribution<uint32_t>(0, n + 2)(rng);
    // Of 17 equal cases, six push, three insert, four pop, three erase and one clears. Growth
    // outweighs removal, so the seven places fill up often, while the clear keeps bringing back
    // the empty state.
    switch (std::uniform_int_distribution<int>(0, 16)(rng)) {
      case 0: case 1: case 2:
        ASSERT_EQ(d.PushBack(value), full ? 0 : 1);
        if (!full) model.push_back(value);
        break;
      case 3: case 4: case 5:
        ASSERT_EQ(d.PushFront(value), full ? 0 : 1);
        if (!full) model.push_front(value);
        break;
      case 6: case 7:
        ASSERT_EQ(d.PopBack(), n ? 1 : 0);
        if (n) model.pop_back();
        break;
      case 8: case 9:
        ASSERT_EQ(d.PopFront(), n ? 1 : 0);
        if (n) model.pop_front();
        break;
      case 10: case 11: case 12: {
        // An index equal to n appends and is allowed. With n = 3 the index runs from 0 to 5, so 4
        // and 5 must be refused.
        const bool fits = !full && i <= n;
        ASSERT_EQ(d.InsertAt(i, value), fits ? 1 : 0) << "op " << op << " i " << i;
        if (fits) model.insert(model.begin() + i, value);
        break;
      }
      case 13: case 14: case 15:
        ASSERT_EQ(d.EraseAt(i), i < n ? 1 : 0) << "op " << op << " i " << i;
        if (i < n) model.erase(model.begin() + i);
        break;
      default:
        d.Clear();
        model.clear();
        break;
    }
    // Compared after refused operations as well, so a failing call that still changes something is
    // caught at once.
    ASSERT_EQ(d.Size(), model.size()) << "op " << op;
    ASSERT_EQ(d.IsEmpty(), model.empty());
    ASSERT_EQ(d.IsFull(), model.size() == kCapacity);
    ASSERT_EQ(Contents(d), std::vector<int>(model.begin(), model.end())) << "op " << op;
    // back() on an empty std::deque is undefined, so the last elements are compared only when
    // there is one.
    if (!model.empty()) {
      ASSERT_EQ(*d.Back(), model.back());
    }
  }
}

// --- NodeHashTable ---

Node MakeNode(int32_t x, int32_t y) {
  Node n{};
  n.x = x;
  n.y = y;
  return n;
}

TEST(NodeHashTable, BitsAreEvenAndAtMost24AndCellsRepeatByTheKeyPeriod) {
  NodeHashTable table;
  // Both axes get the same number of bits, so an odd 7 goes down to 6, and 30 is cut to the limit
  // of 24.
  EXPECT_EQ(table.SetBits(7), 6u);
  EXPECT_EQ(table.SetBits(30), 24u);
  EXPECT_EQ(table.SetBits(8), 8u);
  // Eight bits give four per axis, and the index is y * 16 + x: 5 * 16 + 3 = 83. 19 and 21 have
  // the same low four bits as 3 and 5, so they share the bucket; -1 keeps its low four bits, 15.
  EXPECT_EQ(table.BucketIndex(3, 5), 83u);
  EXPECT_EQ(table.BucketIndex(19, 21), 83u);
  EXPECT_EQ(table.BucketIndex(-1, 0), 15u);  // negative cells stay inside the table
}

TEST(NodeHashTable, InsertRefusesNullAndRepeatsAndCountsChains) {
  NodeHashTable table;
  table.SetBits(2);  // 4 buckets: (0,0) and (2,2) share one
  Node a = MakeNode(0, 0), b = MakeNode(2, 2), c = MakeNode(1, 0);
  EXPECT_FALSE(table.Insert(nullptr));
  EXPECT_TRUE(table.Insert(&a));
  EXPECT_TRUE(table.Insert(&b));
  EXPECT_TRUE(table.Insert(&c));
  EXPECT_FALSE(table.Insert(&a));
  EXPECT_EQ(table.Count(), 3u);

  NodeFactory factory;
  factory.Reserve(5);
  // Four nodes are taken and the table holds three, so ReleaseAll gives three back and one stays
  // used. The table's nodes are locals here, which works because the factory is told only how many
  // to release.
  for (int k = 0; k < 4; ++k) factory.Take();
  table.ReleaseAll(factory);
  EXPECT_EQ(factory.Used(), 1u);
  EXPECT_EQ(table.Count(), 0u);
}

TEST(NodeHashTable, CursorFindsWalksAndUnlinksInsideAChain) {
  NodeHashTable table;
  table.SetBits(2);
  Node a = MakeNode(0, 0), b = MakeNode(2, 2), c = MakeNode(2, 0), d = MakeNode(1, 1);
  // Each insert goes to the front of its chain. With one bit per axis, (0,0), (2,2) and (2,0) all
  // fall into bucket 0, and (1,1) into 1 * 2 + 1 = 3.
  for (Node* n : {&a, &b, &c, &d}) table.Insert(n);
  // bucket 0 holds c, b, a (newest first), bucket 3 holds d
  NodeHashTable::Iterator it(table);
  std::vector<Node*> walked;
  for (Node* n = it.First(); n; n = it.Advance()) walked.push_back(n);
  EXPECT_EQ(walked, (std::vector<Node*>{&c, &b, &a, &d}));

  EXPECT_EQ(it.Find(2, 2), &b);
  // Removes the node Find stopped at and keeps the place in the chain, so the next Advance neither
  // skips a nor starts over.
  EXPECT_EQ(it.Remove(), &b);
  EXPECT_EQ(it.Advance(), &a);  // goes on from where b was
  EXPECT_EQ(it.Find(2, 2), nullptr);
  EXPECT_EQ(table.Count(), 3u);

  it.First();
  // Returns the removed node and already moves on, so Current is the follower. After a the chain
  // is empty, and the cursor goes on to bucket 3.
  EXPECT_EQ(it.RemoveAndAdvance(), &c);
  EXPECT_EQ(it.Current(), &a);
  EXPECT_EQ(it.RemoveAndAdvance(), &a);
  EXPECT_EQ(it.Current(), &d);  // next bucket
  EXPECT_EQ(table.Count(), 1u);
  // (7,7) falls into bucket 3, where d sits, so only comparing the coordinates tells them apart.
  // The miss leaves the cursor on no node, and Remove then has nothing to unlink.
  EXPECT_EQ(it.Find(7, 7), nullptr);
  EXPECT_EQ(it.Remove(), nullptr);
}

TEST(NodeHashTable, CopiesShareChainsButNotBuckets) {
  NodeHashTable table;
  table.SetBits(4);
  Node a = MakeNode(1, 1), b = MakeNode(2, 1);
  table.Insert(&a);
  NodeHashTable copy(table);
  // With two bits per axis a is in bucket 5 and b in bucket 6. The copy has its own bucket array
  // and count, so the new chain does not show up in the original.
  copy.Insert(&b);
  EXPECT_EQ(table.Count(), 1u);
  EXPECT_EQ(copy.Count(), 2u);
  // Assigning a table to itself must not free the bucket array it is about to copy from.
  copy = copy;
  EXPECT_EQ(copy.Count(), 2u);
  NodeHashTable single;  // one bucket, no array
  single.Insert(&a);
  // The target goes from 16 buckets to the single one, so the assignment has to take over the size
  // along with the chain and the count.
  table = single;
  EXPECT_EQ(table.Bits(), 0u);
  EXPECT_EQ(table.Count(), 1u);
}

}  // namespace
