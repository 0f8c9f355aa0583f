// The growable and the sorted collection: growth, range rules, ownership,
// binary search and the place of equal keys.
#include "shared/collections.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

int g_alive = 0;

struct Num : TObject {
    explicit Num(int v, int tag = 0) : value(v), tag(tag) { ++g_alive; }
    ~Num() override { --g_alive; }
    int value;
    int tag;
};

class NumList : public TSortedCollection {
  public:
    NumList(int limit, int delta) : TSortedCollection(limit, delta) {}
    int compares = 0;
    int CompareKeys(const void *a, const void *b) override {
        ++compares;
        int x = static_cast<const Num *>(a)->value, y = static_cast<const Num *>(b)->value;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    Num *At(int i) { return static_cast<Num *>(ItemAt(i)); }
};

std::vector<int> Values(NumList &l) {
    std::vector<int> v;
    for (int i = 0; i < l.Count(); ++i)
        v.push_back(l.At(i)->value);
    return v;
}

TEST(Collection, GrowthAndRanges) {
    {
        TCollection c(0, 4);
        EXPECT_EQ(c.Limit(), 0);
        c.Insert(new Num(1));
        EXPECT_EQ(c.Limit(), 4);
        EXPECT_EQ(c.Delta(), 4);
        for (int i = 0; i < 4; ++i)
            c.Insert(new Num(i));
        EXPECT_EQ(c.Limit(), 8); // first growth by Delta, Delta then follows the capacity
        EXPECT_EQ(c.Delta(), 8);
        for (int i = 0; i < 4; ++i)
            c.Insert(new Num(i));
        EXPECT_EQ(c.Limit(), 16);
        // Out-of-range indexes change nothing.
        Num extra(99);
        c.InsertAt(c.Count() + 1, &extra);
        c.InsertAt(-1, &extra);
        c.ReplaceAt(c.Count(), &extra);
        c.DeleteAt(-1);
        EXPECT_EQ(c.Count(), 9);
        EXPECT_EQ(c.ItemAt(9), nullptr);
        EXPECT_EQ(c.ItemAt(-1), nullptr);
        // The capacity never drops below Count.
        c.SetCapacity(2);
        EXPECT_EQ(c.Limit(), 9);
        c.SetCapacity(20);
        EXPECT_EQ(c.Limit(), 20);
    }
    EXPECT_EQ(g_alive, 0);
}

TEST(Collection, NoFixedCeiling) {
    TCollection c(0, 16);
    for (int i = 0; i < 40000; ++i)
        c.Insert(new Num(i));
    EXPECT_EQ(c.Count(), 40000);
    EXPECT_EQ(static_cast<Num *>(c.ItemAt(39999))->value, 39999);
}

TEST(Collection, OwnershipRules) {
    {
        TCollection c(2, 2);
        Num *a = new Num(1), *b = new Num(2), *outside = new Num(3);
        c.Insert(a);
        c.Insert(b);
        c.InsertAt(0, new Num(0));
        EXPECT_EQ(c.IndexOf(b), 2);
        c.Remove(a); // not freed
        EXPECT_EQ(g_alive, 4);
        EXPECT_EQ(c.Count(), 2);
        c.RemoveAndFree(outside); // freed although never stored
        EXPECT_EQ(g_alive, 3);
        c.FreeAt(0);
        EXPECT_EQ(g_alive, 2);
        EXPECT_EQ(c.ItemAt(0), b);
        c.Exchange(0, 0);
        c.Insert(a);
        c.Exchange(0, 1);
        EXPECT_EQ(c.ItemAt(0), a);
        c.FreeAllItems();
        EXPECT_EQ(c.Count(), 0);
        EXPECT_EQ(g_alive, 0);
        EXPECT_GE(c.Limit(), 2);
        c.Insert(new Num(5));
    }
    EXPECT_EQ(g_alive, 0);
}

TEST(SortedCollection, UniqueKeys) {
    NumList l(0, 8);
    for (int v : {5, 1, 9, 3})
        EXPECT_TRUE(l.Insert(new Num(v)));
    Num dup(5);
    EXPECT_FALSE(l.Insert(&dup)); // refused; the caller keeps it
    EXPECT_EQ(Values(l), (std::vector<int>{1, 3, 5, 9}));
    int index;
    Num key(4);
    EXPECT_FALSE(l.SearchKey(&key, index));
    EXPECT_EQ(index, 2);
    Num key9(9);
    EXPECT_TRUE(l.SearchKey(&key9, index));
    EXPECT_EQ(index, 3);
    EXPECT_EQ(l.IndexOf(l.At(1)), 1);
    EXPECT_EQ(l.IndexOf(&key), -1);
    Num key3(3);
    EXPECT_FALSE(l.SearchRange(&key3, 2, index)); // searched only from index 2
    EXPECT_EQ(index, 2);
}

TEST(SortedCollection, DuplicatesGoBehindEqualKeys) {
    NumList l(0, 4);
    l.Duplicates = true;
    l.Insert(new Num(2, 0));
    l.Insert(new Num(1, 0));
    l.Insert(new Num(2, 1));
    EXPECT_EQ(l.At(2)->tag, 1);
    l.Insert(new Num(2, 2));
    l.Insert(new Num(3, 0));
    l.Insert(new Num(2, 3));
    std::vector<int> tags;
    for (int i = 0; i < l.Count(); ++i)
        if (l.At(i)->value == 2)
            tags.push_back(l.At(i)->tag);
    EXPECT_EQ(tags, (std::vector<int>{0, 1, 2, 3}));
    Num key(2);
    int index;
    EXPECT_TRUE(l.SearchKey(&key, index));
    EXPECT_EQ(index, 1); // first of the run
    // IndexOf finds this very pointer inside the run.
    Num *third = l.At(3);
    EXPECT_EQ(l.IndexOf(third), 3);
    Num stranger(2);
    EXPECT_EQ(l.IndexOf(&stranger), -1);
    EXPECT_TRUE(l.InsertFrom(new Num(2, 4), 0));
    EXPECT_EQ(l.At(5)->tag, 4);
}

// Many inserts in random order end in the order one-by-one inserts give,
// with equal keys in insertion order, also when reads come in between.
TEST(SortedCollection, BulkInsertKeepsInsertionOrderOfEqualKeys) {
    std::mt19937 rng(3);
    NumList l(0, 16);
    l.Duplicates = true;
    std::vector<std::pair<int, int>> expect;
    for (int i = 0; i < 5000; ++i) {
        int v = int(rng() % 300);
        l.Insert(new Num(v, i));
        expect.emplace_back(v, i);
        if (i % 1000 == 999) {
            ASSERT_NE(l.ItemAt(0), nullptr); // settles part way
        }
    }
    std::stable_sort(expect.begin(), expect.end(),
                     [](auto &a, auto &b) { return a.first < b.first; });
    ASSERT_EQ(l.Count(), 5000);
    for (int i = 0; i < l.Count(); ++i) {
        EXPECT_EQ(l.At(i)->value, expect[size_t(i)].first);
        EXPECT_EQ(l.At(i)->tag, expect[size_t(i)].second);
    }
    // The bulk path costs n log n comparisons, not n per insert.
    EXPECT_LT(l.compares, 5000 * 40);
}

} // namespace
