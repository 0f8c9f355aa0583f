// The stable merge sort of the sorted collections, over any element type:
// the pending items of a collection are sorted among themselves and then
// merged with the settled ones, an earlier item staying in front of a later
// one unless the later sorts strictly before it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// Sorts `items` by `before(a, b)`: true when a, coming first, may stay in
// front of b (a sorts before b or equal to it).
template <class T, class Before> void StableMergeSort(std::vector<T> &items, Before before) {
    std::vector<T> tmp(items.size());
    for (size_t width = 1; width < items.size(); width *= 2) {
        for (size_t lo = 0; lo < items.size(); lo += 2 * width) {
            const size_t mid = std::min(lo + width, items.size());
            const size_t hi = std::min(lo + 2 * width, items.size());
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                tmp[k++] = before(items[i], items[j]) ? items[i++] : items[j++];
            while (i < mid)
                tmp[k++] = items[i++];
            while (j < hi)
                tmp[k++] = items[j++];
        }
        items.swap(tmp);
    }
}

// Merges the sorted `head` and `tail` into `out` (head.size() + tail.size()
// places, written through `put(k, item)`); on equal keys the head comes first.
template <class T, class Before, class Put>
void MergeSorted(const std::vector<T> &head, const std::vector<T> &tail, Before before, Put put) {
    size_t i = 0, j = 0, k = 0;
    while (i < head.size() && j < tail.size())
        put(k++, before(head[i], tail[j]) ? head[i++] : tail[j++]);
    while (i < head.size())
        put(k++, head[i++]);
    while (j < tail.size())
        put(k++, tail[j++]);
}
