// TCollection, the program's growable array of owned object pointers, and
// TSortedCollection, which keeps its items in key order with binary search.
// Every panel list, result list and many small caches are built on them.
// A collection owns its items: it frees them when it is destroyed, when an
// item is freed by index and when all items are freed.
#pragma once

#include <vector>

// Root of every object kept in a collection.
class TObject {
  public:
    virtual ~TObject();
};

class TCollection : public TObject {
  public:
    // Capacity `limit` slots; `delta` is the first growth step.
    TCollection(int limit, int delta);
    // Frees all items. A subclass that replaces DisposeItem frees its items
    // itself (FreeAllItems) in its own destructor.
    ~TCollection() override;

    int Count() const { return count_; }
    int Limit() const { return static_cast<int>(items_.size()); }
    int Delta() const { return delta_; }

    // Item at index; nullptr outside 0..Count-1.
    TObject *ItemAt(int index);
    // Removes the pointer without freeing the item; ignored out of range.
    void DeleteAt(int index);
    // Removes and frees the item at index.
    virtual void FreeAt(int index);
    // Inserts at 0..Count; any other index is ignored.
    virtual void InsertAt(int index, TObject *item);
    // Stores the pointer at an existing index; the old item is not freed.
    void ReplaceAt(int index, TObject *item);
    // Removes this very pointer (nothing when absent); the item is not freed.
    void Remove(TObject *item);
    // Remove, then free the item whether or not it was found.
    void RemoveAndFree(TObject *item);
    // Ends the program with run-time error 212 - code.
    [[noreturn]] virtual void RaiseError(int code);
    // Frees every item (last first); the capacity stays.
    virtual void FreeAllItems();
    // Frees one item (nothing for nullptr).
    virtual void DisposeItem(TObject *item);
    // Index of this very pointer, -1 when absent.
    virtual int IndexOf(TObject *item);
    // Appends; true.
    virtual bool Insert(TObject *item);
    // Capacity n, never below Count. Without the old 16-bit cap the array
    // grows as far as memory allows.
    void SetCapacity(int n);
    // Swaps two items; both indexes must be below Count.
    void Exchange(int i, int j);

  protected:
    // Entries settle their order lazily in TSortedCollection; every access
    // that depends on positions calls this first.
    virtual void Settle() {}
    // Appends without ordering (used by the sorted collection's fast path).
    void AppendRaw(TObject *item);
    std::vector<TObject *> &Slots() { return items_; }
    // Items from this index on were appended by AppendRaw and wait for Settle.
    int settled_ = 0;

  private:
    void Grow();
    std::vector<TObject *> items_; // size() is the capacity; slots >= count_ are null
    int count_ = 0;
    int delta_ = 0;
};

class TSortedCollection : public TCollection {
  public:
    TSortedCollection(int limit, int delta);

    // With false an insert of an equal key is refused; with true the new item
    // goes behind the run of equal keys.
    bool Duplicates = false;

    // Negative, 0 or positive as key1 sorts before, with or after key2. The
    // stored item's key comes first, the searched key second.
    virtual int CompareKeys(const void *key1, const void *key2) = 0;
    // Key of an item; the item itself unless replaced.
    virtual const void *ItemKey(TObject *item) { return item; }

    // True when an equal key exists; index = its position (the first of a run
    // with duplicates) or the position that keeps the order.
    bool SearchKey(const void *key, int &index);
    bool SearchRange(const void *key, int from, int &index);
    int IndexOf(TObject *item) override;
    // False (and the caller keeps the item) when an equal key exists and
    // duplicates are off.
    bool Insert(TObject *item) override;
    virtual bool InsertFrom(TObject *item, int from);

  protected:
    // Puts items appended by Insert (with duplicates on) into order. Many
    // inserts in a row cost one sort and one merge instead of a block move
    // each; the order is the same as inserting them one by one.
    void Settle() override;

  private:
    // Position behind the run of keys equal to `key`, searching from `from`.
    int UpperBound(const void *key, int from);
    bool Before(TObject *stored, TObject *later) {
        return CompareKeys(ItemKey(stored), ItemKey(later)) <= 0;
    }
};
