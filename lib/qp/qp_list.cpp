// The generic list of the classic processor.
#include "qp_list.h"

namespace {

// Lets an iteration survive insertions by remembering the node before the current element instead
// of the element itself. successor turns that position into the current node, with null meaning
// the one at the front. firstList resets the position, nextList moves it, and insertList moves it
// onto the new node when it was null, so an element put in front during an iteration is not
// visited by it.
QpListNode *successor(const QpList *list, const QpListNode *node) { return node ? node->next : list->first; }

}  // namespace

int createList(QpList **list, MalId id) {
    auto *head = static_cast<QpList *>(mal_allocater(sizeof(QpList), MAL_ID | MAL_ZERO | MAL_FREEABLE, id));
    if (head == nullptr) return -1;
    head->id = id;
    *list = head;
    return 0;
}

int insertList(QpList *list, void *element) {
    auto *node =
        static_cast<QpListNode *>(mal_allocater(sizeof(QpListNode), MAL_ID | MAL_ZERO | MAL_FREEABLE, list->id));
    if (node == nullptr) return -1;
    node->element = element;
    node->next = list->first;
    list->first = node;
    // An iteration standing at the old first element keeps it current.
    if (list->started && list->position == nullptr) list->position = node;
    return 0;
}

void *firstList(QpList *list) {
    list->started = 1;
    list->position = nullptr;
    QpListNode *current = list->first;
    return current ? current->element : nullptr;
}

void *nextList(QpList *list) {
    if (!list->started) {
        list->started = 1;
    } else {
        // On a list holding only A, the call after firstList moves the position onto A and returns
        // null; later calls find no successor and leave it there.
        QpListNode *moved = successor(list, list->position);
        if (moved == nullptr) return nullptr;
        list->position = moved;
    }
    QpListNode *current = successor(list, list->position);
    return current ? current->element : nullptr;
}

void destroyList(QpList *list) {
    if (list == nullptr) return;
    for (QpListNode *node = list->first, *next; node != nullptr; node = next) {
        next = node->next;
        mal_free(node);
    }
    mal_free(list);
}
