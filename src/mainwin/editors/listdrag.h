// Moving the entries of an editor's list with the mouse (the button-bar and
// menu editors): the entry under the cursor when the left button goes down
// is carried to the place under the cursor as the mouse moves, the entries
// between shifting by one; past the last entry it goes to the end. Held
// beyond the list's edge in its direction of flow, the list scrolls one step
// at a time and the carried entry follows. Releasing the button ends it.
#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

class QListWidget;

// Moves entry `from` to place `to`, the entries between shifting by one.
// False (nothing moved) when either is outside the list or they are equal.
template <class T> bool MoveEntryTo(std::vector<T> &entries, int from, int to) {
    const int n = int(entries.size());
    if (from < 0 || to < 0 || from >= n || to >= n || from == to)
        return false;
    const auto at = [&entries](int i) { return entries.begin() + i; };
    if (from < to)
        std::rotate(at(from), at(from + 1), at(to + 1));
    else
        std::rotate(at(to), at(from), at(from + 1));
    return true;
}

class ListDragMover : public QObject {
  public:
    // `move` moves the owner's entry `from` to place `to` and shows the list
    // again with `to` selected.
    ListDragMover(QListWidget *list, std::function<void(int from, int to)> move);

  protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

  private:
    // -1 before the list's start, 1 beyond its end, 0 inside, along its flow.
    int Beyond(QPoint pos) const;
    int PlaceAt(QPoint pos) const;
    void Follow(QPoint pos);
    void ScrollStep();

    QListWidget *list_;
    std::function<void(int, int)> move_;
    int carried_ = -1;
    QPoint last_;
    QTimer scroll_;
};
