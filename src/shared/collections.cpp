// Collections of owned object pointers. Growth follows the old rule (the first
// step is Delta, after which Delta becomes the capacity, so the array doubles)
// but has no fixed ceiling.
#include "shared/collections.h"

#include "shared/stablemerge.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Stores pointers in a vector whose size is the capacity; count_ tells how many slots are in use
// and settled_ how many of those are in final order. AppendRaw puts an item behind settled_
// without placing it. ItemAt, InsertAt, DeleteAt and the key search call Settle first, which does
// nothing in the base class and sorts and merges the pending items in the sorted one.
TObject::~TObject() = default;

TCollection::TCollection(int limit, int delta) : delta_(delta) {
    SetCapacity(limit);
}

TCollection::~TCollection() {
    // Items go first: SetCapacity never shrinks below count_, which FreeAllItems sets to 0.
    FreeAllItems();
    SetCapacity(0);
}

TObject *TCollection::ItemAt(int index) {
    if (index < 0 || index >= count_)
        return nullptr;
    Settle();
    return items_[size_t(index)];
}

void TCollection::DeleteAt(int index) {
    if (index < 0 || index >= count_)
        return;
    Settle();
    items_.erase(items_.begin() + index);
    // The refill keeps the vector's size, and so the capacity, as it was before the erase.
    items_.push_back(nullptr);
    --count_;
    settled_ = count_;
}

void TCollection::FreeAt(int index) {
    TObject *item = ItemAt(index);
    DeleteAt(index);
    if (item != nullptr)
        DisposeItem(item);
}

void TCollection::Grow() {
    if (count_ == Limit()) {
        // With capacity 10 and delta_ 5 a full array grows to 15 and delta_ becomes 15; the next
        // steps give 30 and 60. A delta_ of 0 or less still adds one slot, so callers find a free
        // slot afterwards.
        int step = delta_ > 0 ? delta_ : 1;
        SetCapacity(Limit() + step);
        if (Limit() > delta_)
            delta_ = Limit();
    }
}

void TCollection::InsertAt(int index, TObject *item) {
    if (index < 0 || index > count_)
        return;
    Settle();
    Grow();
    items_.insert(items_.begin() + index, item);
    // Grow left at least one unused slot, so the one dropped here is null.
    items_.pop_back();
    ++count_;
    settled_ = count_;
}

void TCollection::AppendRaw(TObject *item) {
    Grow();
    items_[size_t(count_)] = item;
    ++count_;
}

void TCollection::ReplaceAt(int index, TObject *item) {
    if (index < 0 || index >= count_)
        return;
    Settle();
    items_[size_t(index)] = item;
}

void TCollection::Remove(TObject *item) {
    DeleteAt(IndexOf(item));
}

void TCollection::RemoveAndFree(TObject *item) {
    // Comes before the disposal because a sorted IndexOf reads the item's key.
    Remove(item);
    DisposeItem(item);
}

void TCollection::RaiseError(int code) {
    std::fprintf(stderr, "Runtime error %d\n", 212 - code);
    std::exit(212 - code);
}

void TCollection::FreeAllItems() {
    for (int i = count_ - 1; i >= 0; --i) {
        TObject *item = items_[size_t(i)];
        items_[size_t(i)] = nullptr;
        DisposeItem(item);
    }
    count_ = 0;
    settled_ = 0;
}

void TCollection::DisposeItem(TObject *item) {
    delete item;
}

int TCollection::IndexOf(TObject *item) {
    Settle();
    for (int i = 0; i < count_; ++i)
        if (items_[size_t(i)] == item)
            return i;
    return -1;
}

bool TCollection::Insert(TObject *item) {
    InsertAt(count_, item);
    return true;
}

void TCollection::SetCapacity(int n) {
    if (n < count_)
        n = count_;
    if (n == Limit())
        return;
    items_.resize(size_t(n), nullptr);
    items_.shrink_to_fit();
}

void TCollection::Exchange(int i, int j) {
    Settle();
    std::swap(items_[size_t(i)], items_[size_t(j)]);
}

TSortedCollection::TSortedCollection(int limit, int delta) : TCollection(limit, delta) {}

bool TSortedCollection::SearchKey(const void *key, int &index) {
    return SearchRange(key, 0, index);
}

bool TSortedCollection::SearchRange(const void *key, int from, int &index) {
    Settle();
    std::vector<TObject *> &s = Slots();
    int lo = from > 0 ? from : 0, hi = Count() - 1;
    bool found = false;
    // Within the range, items below lo sort before the key and items above hi sort with or behind
    // it. With duplicates on, a hit does not end the search: in 1 3 3 5 the key 3 hits index 1, hi
    // drops to 0, index 0 sorts before, and lo ends at 1, the first of the run.
    while (lo <= hi) {
        int mid = int((unsigned(lo) + unsigned(hi)) / 2);
        int c = CompareKeys(ItemKey(s[size_t(mid)]), key);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (!Duplicates)
                    lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

// Does not settle by itself; InsertFrom calls it after SearchRange has done so. In 1 3 3 5 the key
// 3 gives 3, the place behind the run.
int TSortedCollection::UpperBound(const void *key, int from) {
    std::vector<TObject *> &s = Slots();
    int lo = from > 0 ? from : 0, hi = Count() - 1;
    while (lo <= hi) {
        int mid = int((unsigned(lo) + unsigned(hi)) / 2);
        if (CompareKeys(ItemKey(s[size_t(mid)]), key) <= 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return lo;
}

int TSortedCollection::IndexOf(TObject *item) {
    int index;
    if (!SearchKey(ItemKey(item), index))
        return -1;
    if (!Duplicates)
        return index;
    std::vector<TObject *> &s = Slots();
    for (int i = index; i < Count(); ++i)
        if (s[size_t(i)] == item)
            return i;
    return -1;
}

bool TSortedCollection::Insert(TObject *item) {
    if (Duplicates) {
        // Always stored; its place is settled on the next access.
        AppendRaw(item);
        return true;
    }
    return InsertFrom(item, 0);
}

bool TSortedCollection::InsertFrom(TObject *item, int from) {
    int index;
    if (SearchRange(ItemKey(item), from, index) && !Duplicates)
        return false;
    if (Duplicates)
        index = UpperBound(ItemKey(item), from);
    InsertAt(index, item);
    return true;
}

void TSortedCollection::Settle() {
    int n = Count();
    if (settled_ >= n) {
        settled_ = n;
        return;
    }
    std::vector<TObject *> &s = Slots();
    // Stable merge sort of the pending tail: an earlier item stays in front
    // of a later one unless the later sorts strictly before it, exactly as
    // one-by-one inserts behind a run of equal keys would place them.
    const auto before = [this](TObject *stored, TObject *later) { return Before(stored, later); };
    // Tail and head are copies because the merge writes its output into s. With head 1 3 and
    // pending 3 2 the tail sorts to 2 3 and the slots become 1 2 3 3, the head's 3 first. settled_
    // is raised only at the end, so CompareKeys and ItemKey must not call ItemAt or another
    // settling method of this collection: that would start Settle again without end.
    std::vector<TObject *> tail(s.begin() + settled_, s.begin() + n);
    StableMergeSort(tail, before);
    // Merge with the settled head; on equal keys the head comes first.
    const std::vector<TObject *> head(s.begin(), s.begin() + settled_);
    MergeSorted(head, tail, before, [&s](size_t k, TObject *item) { s[k] = item; });
    settled_ = n;
}
