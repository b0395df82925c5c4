// The classic processor's generic list: element pointers it does not own, newest first, under
// an allocation id, with a current position an insertion at the front does not disturb.
#pragma once

#include "al_1/mal.h"

struct QpListNode {
    QpListNode *next;
    void *element;
};

struct QpList {
    QpListNode *first;
    // The node whose successor is the current element; null stands for the head.
    QpListNode *position;
    int started;
    MalId id;
};

// A new empty list under `id` into *list; 0, or -1 when memory runs out.
int createList(QpList **list, MalId id);
// Puts `element` in front; 0, or -1 when memory runs out.
int insertList(QpList *list, void *element);
// Starts an iteration: the first element, null for an empty list.
void *firstList(QpList *list);
// The next element of the iteration, null at the end.
void *nextList(QpList *list);
// Frees the nodes and the head; the elements stay.
void destroyList(QpList *list);
