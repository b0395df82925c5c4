// Ordered skip list with steppers that survive deletions: a deleted node on which
// steppers stand stays allocated and points back to its predecessor until they move on.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "sql/Templates/Instances/ContainerExceptions.h"
#include "sql/Templates/Instances/Hash.h"
#include "sql/include/SQLBasicTypes.h"

// Keeps keys in order in linked levels, where level 0 holds every live node and higher levels skip
// ahead. Insert, Lookup, Delete and Split descend from the top level, moving right while the key
// allows and then down. Steppers register with their list and are counted on the node they stand
// on, so Delete knows whether to free a node or only mark it. A marked node lends its forward[0]
// as a link back to its predecessor, from which Next finds its way forward again. Join hands the
// registered steppers to the surviving list.
template <class K>
int SkipListDefaultKeyCompare(const K &a, const K &b, const void *) {
    if (a < b) return -1;
    if (b < a) return 1;
    return 0;
}

template <class K, class V>
class SkipList {
    struct SLNode;

public:
    using CompareFunction = int (*)(const K &, const K &, const void *);
    // The highest level, not their number: levels run from 0 to 16, so header and the update
    // arrays have 17 entries.
    static constexpr int maxLevel = 16;
    static constexpr int bitsPerLevel = 2;
    static constexpr int levelMask = 3;
    static constexpr int promoteValue = 3;

    // A cursor that adds one to the count of its node and, through a chain of deleted nodes, holds
    // one count on each node back to the first live one. Moves must therefore go through leave and
    // stand.
    class Stepper {
    public:
        explicit Stepper(SkipList &owner) : list(&owner) { list->steppers.Insert(this, 0); }
        Stepper(const Stepper &) = delete;
        Stepper &operator=(const Stepper &) = delete;
        ~Stepper() {
            leave();
            // The list's destructor clears this pointer when the list goes first, so a stepper may
            // outlive its list and still be destroyed.
            if (list) list->steppers.Delete(this);
        }

        Bool First() {
            leave();
            stand(list->header[0]);
            return current != nullptr;
        }

        Bool Next() {
            if (!current) return false;
            if (!current->deleted) {
                SLNode *successor = current->forward[0];
                leave();
                stand(successor);
                return current != nullptr;
            }
            // Continue after the deleted key from the nearest live node before it.
            const K deletedKey = current->key;
            // This may free the node that holds the key, which is why the key was copied first.
            SLNode *live = leave();
            SLNode *node = live ? live->forward[0] : list->header[0];
            // Delete removes the first of equal keys, so with duplicates the scan stops at the
            // remaining equal ones. Without them, a key inserted again after the deletion is
            // skipped. For keys 3, 5, 8 with 5 deleted under the stepper, the scan starts after 3
            // and stops at 8.
            const bool duplicates = (list->flags & kAllowDuplicates) != 0;
            while (node && (duplicates ? list->compare(node->key, deletedKey, list->userData) < 0
                                       : list->compare(node->key, deletedKey, list->userData) <= 0))
                node = node->forward[0];
            stand(node);
            return current != nullptr;
        }

        SLNode *Current() const { return current; }
        const K &GetCurrentKey() const { return current->key; }
        V &GetCurrentValue() { return current->value; }
        void SetCurrentValue(const V &value) { current->value = value; }

        // Changes only the registration; the current node and its counts stay as they are, so the
        // node must move to the other list as well.
        void Rebase(SkipList &other) {
            list->steppers.Delete(this);
            list = &other;
            list->steppers.Insert(this, 0);
        }

    private:
        friend class SkipList;
        void stand(SLNode *node) {
            current = node;
            if (node) ++node->stepperCount;
        }
        // Steps off the current node, and off the deleted nodes behind it, freeing each
        // deleted node that no stepper holds any more; returns the live node reached.
        SLNode *leave() {
            SLNode *node = current;
            current = nullptr;
            while (node && node->deleted) {
                // In a deleted node this points backwards, and it must be read before the node can
                // be freed.
                SLNode *before = node->forward[0];
                if (--node->stepperCount == 0) SkipList::freeNode(node);
                node = before;
            }
            if (node) --node->stepperCount;
            return node;
        }

        SkipList *list;
        SLNode *current = nullptr;
    };

    explicit SkipList(CompareFunction compareFunction = SkipListDefaultKeyCompare<K>, const void *data = nullptr)
        : steppers(1), compare(compareFunction), userData(data) {
        for (auto &f : header) f = nullptr;
    }
    SkipList(const SkipList &) = delete;
    SkipList &operator=(const SkipList &) = delete;

    ~SkipList() {
        // Restarts at First each time because the loop deletes the entry it has just read. Leaving
        // also frees deleted nodes, which the level 0 walk below cannot reach.
        while (steppers.First()) {
            Stepper *stepper = steppers.GetCurrentKey();
            stepper->leave();
            steppers.Delete(stepper);
            stepper->list = nullptr;
        }
        SLNode *node = header[0];
        while (node) {
            SLNode *next = node->forward[0];
            freeNode(node);
            node = next;
        }
    }

    void SetAllowDuplicates() { flags |= kAllowDuplicates; }
    void SetOverwriteDuplicates() { flags |= kOverwriteDuplicates; }
    int Level() const { return level; }

    void Insert(const K &key, const V &value) {
        SLNode **update[maxLevel + 1];
        SLNode *last = nullptr;
        SLNode **forward = header;
        for (int i = level; i >= 0; --i) {
            // Passing equal keys puts a new duplicate behind the older ones and leaves last as the
            // final node whose key is not above the new one.
            while (forward[i] && compare(key, forward[i]->key, userData) >= 0) {
                last = forward[i];
                forward = last->forward;
            }
            update[i] = forward;
        }
        // Allowing duplicates takes precedence: with both flags set, a second node is added and
        // nothing is overwritten.
        if (!(flags & kAllowDuplicates) && last && compare(last->key, key, userData) == 0) {
            if (flags & kOverwriteDuplicates) {
                last->value = value;
                return;
            }
            throw SkipListExDuplicate();
        }
        const int nodeLevel = RanLevel();
        if (nodeLevel > level) {
            // On levels not used so far the new node follows the header directly.
            for (int i = level + 1; i <= nodeLevel; ++i) update[i] = header;
            level = nodeLevel;
        }
        SLNode *node = newNode(key, value, nodeLevel);
        for (int i = nodeLevel; i >= 0; --i) {
            node->forward[i] = update[i][i];
            update[i][i] = node;
        }
    }

    // Stops before the first key that is not less, so among duplicates it returns the one inserted
    // first.
    V &Lookup(const K &key) {
        SLNode **forward = header;
        for (int i = level; i >= 0; --i)
            while (forward[i] && compare(forward[i]->key, key, userData) < 0) forward = forward[i]->forward;
        SLNode *node = forward[0];
        if (!node || compare(node->key, key, userData) != 0) throw SkipListExNotExists();
        return node->value;
    }

    void Delete(const K &key) {
        SLNode **update[maxLevel + 1];
        SLNode *before = nullptr;
        SLNode **forward = header;
        for (int i = level; i >= 0; --i) {
            while (forward[i] && compare(forward[i]->key, key, userData) < 0) {
                before = forward[i];
                forward = before->forward;
            }
            update[i] = forward;
        }
        SLNode *node = forward[0];
        if (!node || compare(node->key, key, userData) != 0) throw SkipListExNotExists();
        // The node is the first with its key, so on each of its levels the update entry points at
        // it.
        for (int i = 0; i <= node->level; ++i) update[i][i] = node->forward[i];
        lowerLevel();
        if (node->stepperCount == 0) {
            freeNode(node);
            return;
        }
        node->deleted = true;
        node->forward[0] = before;
        // Each stepper on the deleted node now also holds its predecessor. With one stepper on A
        // and two on B, deleting B raises A to 3; when those two leave, B is freed and A is back
        // at 1.
        if (before) before->stepperCount = static_cast<uint16_t>(before->stepperCount + node->stepperCount);
    }

    // Moves every node with a key not less than the given one into a new list.
    SkipList *Split(const K &key) {
        auto *tail = new SkipList(compare, userData);
        tail->flags = flags;
        SLNode **forward = header;
        for (int i = level; i >= 0; --i) {
            while (forward[i] && compare(forward[i]->key, key, userData) < 0) forward = forward[i]->forward;
            // Cuts each level at the same key. Splitting 1, 4, 7 at 4 leaves 1 here and moves 4
            // and 7; either list may then have empty top levels, hence both lowerLevel calls.
            tail->header[i] = forward[i];
            forward[i] = nullptr;
        }
        tail->level = level;
        tail->lowerLevel();
        lowerLevel();
        return tail;
    }

    // Appends a list whose keys are all greater, takes over its steppers and deletes it.
    void Join(SkipList *other) {
        for (int i = 0; i <= other->level; ++i) {
            SLNode **forward = header;
            while (forward[i]) forward = forward[i]->forward;
            forward[i] = other->header[i];
            // Cleared so that deleting the other list does not free the nodes taken over. Its
            // steppers are rebased before that too, or its destructor would detach them.
            other->header[i] = nullptr;
        }
        if (other->level > level) level = other->level;
        other->level = 0;
        while (other->steppers.First()) other->steppers.GetCurrentKey()->Rebase(*this);
        delete other;
    }

    // Replaces every key, in key order; the functor must keep the order.
    template <class F>
    void MapKeys(F functor) {
        for (SLNode *node = header[0]; node; node = node->forward[0]) node->key = functor(node->key);
    }

    // Each level is reached with probability 1/4 of the one below, from rand().
    static int RanLevel() {
        int nodeLevel = 0;
        for (;;) {
            // One refill of 15 bits serves seven draws and leaves one bit; the next refill goes
            // above that bit, making 16 bits for eight draws.
            if (randomBitsLeft < bitsPerLevel) {
                randomBits |= static_cast<uint32_t>(std::rand() & 0x7FFF) << randomBitsLeft;
                randomBitsLeft += 15;
            }
            const int draw = static_cast<int>(randomBits & levelMask);
            randomBits >>= bitsPerLevel;
            randomBitsLeft -= bitsPerLevel;
            // Of the four draws 0 to 3, only 3 climbs a level, so the draws 3, 3, 1 give level 2.
            if (draw < promoteValue) break;
            if (++nodeLevel >= maxLevel) break;
        }
        return nodeLevel;
    }

private:
    static constexpr int kAllowDuplicates = 1;
    static constexpr int kOverwriteDuplicates = 2;

    struct SLNode {
        uint16_t stepperCount;
        bool deleted;
        int level;
        K key;
        V value;
        // Has level + 1 entries, one for each level the node is linked on.
        SLNode **forward;
    };

    static SLNode *newNode(const K &key, const V &value, int nodeLevel) {
        SLNode **forward = new SLNode *[nodeLevel + 1]();
        return new SLNode{0, false, nodeLevel, key, value, forward};
    }
    static void freeNode(SLNode *node) {
        delete[] node->forward;
        delete node;
    }
    // Keeps level at the highest non-empty one, or 0 for an empty list.
    void lowerLevel() {
        while (level > 0 && header[level] == nullptr) --level;
    }

    // Static, so the lists of one K and V pair draw from the same bit supply.
    static inline uint32_t randomBits = 0;
    static inline int randomBitsLeft = 0;

    int level = 0;
    // Used as a set of registered steppers; the int value carries nothing.
    Hash<Stepper *, int> steppers;
    int flags = 0;
    CompareFunction compare;
    const void *userData;
    SLNode *header[maxLevel + 1];
};
