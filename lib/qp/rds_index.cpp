// Counted B-tree of the sorted index. Leaves hold entries, inner nodes the entry counts of
// their children. A path cache makes the converging probes of a binary search and sequential
// reads start low in the tree. Nodes left underfull by deletes are not merged; an empty one
// goes, so the depth stays that of the largest size the index had.
#include "qp/rds_index.h"

#include <cstring>

namespace {

constexpr int kLeafCap = 256;
constexpr int kFan = 64;
constexpr int kMaxDepth = 8;

struct Node {
    int32_t n;  // entries (leaf) or children (inner)
};

struct Entry {
    uint32_t value;
    uint32_t abbrev;
};

struct Leaf : Node {
    Entry values[kLeafCap];
};

struct Inner : Node {
    int32_t sizes[kFan];
    Node *children[kFan];
};

int32_t node_size(const Node *node, int height) {
    if (height == 0) return node->n;
    const Inner *inner = static_cast<const Inner *>(node);
    int32_t total = 0;
    for (int i = 0; i < inner->n; ++i) total += inner->sizes[i];
    return total;
}

}  // namespace

struct RdsIndex {
    MalId id;
    Node *root;
    int height;  // 0: the root is a leaf
    int32_t count;
    // Path cache: per level from the root, the node and the position of its first entry.
    bool cacheValid;
    int cacheDepth;
    Node *cacheNode[kMaxDepth + 1];
    int32_t cacheStart[kMaxDepth + 1];
    int32_t cacheSize[kMaxDepth + 1];
};

namespace {

Node *new_node(RdsIndex *index, bool leaf) {
    long size = leaf ? sizeof(Leaf) : sizeof(Inner);
    Node *node = static_cast<Node *>(mal_allocater(size, MAL_ID | MAL_FREEABLE, index->id));
    if (node != nullptr) node->n = 0;
    return node;
}

void free_tree(Node *node, int height) {
    if (node == nullptr) return;
    if (height > 0) {
        Inner *inner = static_cast<Inner *>(node);
        for (int i = 0; i < inner->n; ++i) free_tree(inner->children[i], height - 1);
    }
    mal_free(node);
}

// Splits a full node: the upper half moves to a new right sibling.
Node *split(RdsIndex *index, Node *node, int height) {
    Node *right = new_node(index, height == 0);
    if (right == nullptr) return nullptr;
    int keep = node->n / 2;
    int moved = node->n - keep;
    if (height == 0) {
        memcpy(static_cast<Leaf *>(right)->values, static_cast<Leaf *>(node)->values + keep, moved * sizeof(Entry));
    } else {
        Inner *from = static_cast<Inner *>(node);
        Inner *to = static_cast<Inner *>(right);
        memcpy(to->sizes, from->sizes + keep, moved * sizeof(int32_t));
        memcpy(to->children, from->children + keep, moved * sizeof(Node *));
    }
    node->n = keep;
    right->n = moved;
    return right;
}

// Picks the child of an inner node that holds *pos and makes *pos relative to it.
int child_for(const Inner *inner, int32_t *pos, bool inserting) {
    int i = 0;
    while (i < inner->n - 1 && (*pos > inner->sizes[i] || (*pos == inner->sizes[i] && !inserting))) {
        *pos -= inner->sizes[i];
        ++i;
    }
    return i;
}

bool node_full(const Node *node, int height) { return node->n == (height == 0 ? kLeafCap : kFan); }

// The leaf holding pos, with the path cached.
Leaf *find_leaf(RdsIndex *index, int32_t pos, int32_t *in_leaf) {
    int level = 0;
    int32_t start = 0;
    Node *node = index->root;
    if (index->cacheValid) {
        for (level = index->cacheDepth; level > 0; --level) {
            if (pos >= index->cacheStart[level] && pos < index->cacheStart[level] + index->cacheSize[level]) break;
        }
        node = index->cacheNode[level];
        start = index->cacheStart[level];
    } else {
        index->cacheNode[0] = node;
        index->cacheStart[0] = 0;
        index->cacheSize[0] = index->count;
        index->cacheValid = true;
    }
    for (; level < index->height; ++level) {
        Inner *inner = static_cast<Inner *>(node);
        int32_t rel = pos - start;
        int i = child_for(inner, &rel, false);
        start = pos - rel;
        node = inner->children[i];
        index->cacheNode[level + 1] = node;
        index->cacheStart[level + 1] = start;
        index->cacheSize[level + 1] = inner->sizes[i];
    }
    index->cacheDepth = index->height;
    *in_leaf = pos - start;
    return static_cast<Leaf *>(node);
}

}  // namespace

RdsIndex *rds_index_new(MalId id) {
    RdsIndex *index = static_cast<RdsIndex *>(mal_allocater(sizeof(RdsIndex), MAL_ID | MAL_FREEABLE | MAL_ZERO, id));
    if (index == nullptr) return nullptr;
    index->id = id;
    index->root = new_node(index, true);
    if (index->root == nullptr) {
        mal_free(index);
        return nullptr;
    }
    return index;
}

void rds_index_free(RdsIndex *index) {
    if (index == nullptr) return;
    free_tree(index->root, index->height);
    mal_free(index);
}

// The first leaf is kept as the empty root, so clearing needs no memory.
void rds_index_clear(RdsIndex *index) {
    Node *first = index->root;
    for (int level = 0; level < index->height; ++level) {
        Inner *inner = static_cast<Inner *>(first);
        for (int i = 1; i < inner->n; ++i) free_tree(inner->children[i], index->height - level - 1);
        first = inner->children[0];
        inner->n = 1;
    }
    for (Node *node = index->root; node != first;) {
        Node *child = static_cast<Inner *>(node)->children[0];
        mal_free(node);
        node = child;
    }
    index->root = first;
    index->height = 0;
    first->n = 0;
    index->count = 0;
    index->cacheValid = false;
}

int32_t rds_index_count(const RdsIndex *index) { return index->count; }

uint32_t rds_index_at(RdsIndex *index, int32_t pos) {
    int32_t in_leaf;
    Leaf *leaf = find_leaf(index, pos, &in_leaf);
    return leaf->values[in_leaf].value;
}

uint32_t rds_index_get(RdsIndex *index, int32_t pos, uint32_t *abbrev) {
    int32_t in_leaf;
    Leaf *leaf = find_leaf(index, pos, &in_leaf);
    *abbrev = leaf->values[in_leaf].abbrev;
    return leaf->values[in_leaf].value;
}

void rds_index_set(RdsIndex *index, int32_t pos, uint32_t value) {
    int32_t in_leaf;
    Leaf *leaf = find_leaf(index, pos, &in_leaf);
    leaf->values[in_leaf].value = value;
}

void rds_index_set_abbrev(RdsIndex *index, int32_t pos, uint32_t abbrev) {
    int32_t in_leaf;
    Leaf *leaf = find_leaf(index, pos, &in_leaf);
    leaf->values[in_leaf].abbrev = abbrev;
}

// Splits full nodes on the way down, so that every split has room in its parent; the counts
// along the path change only once the entry is in.
int rds_index_insert(RdsIndex *index, int32_t pos, uint32_t value, uint32_t abbrev) {
    index->cacheValid = false;
    if (node_full(index->root, index->height)) {
        if (index->height == kMaxDepth) return -1;
        Inner *root = static_cast<Inner *>(new_node(index, false));
        if (root == nullptr) return -1;
        root->n = 1;
        root->children[0] = index->root;
        root->sizes[0] = index->count;
        index->root = root;
        ++index->height;
    }
    int32_t *counts[kMaxDepth];
    Node *node = index->root;
    for (int level = 0; level < index->height; ++level) {
        Inner *inner = static_cast<Inner *>(node);
        int i = child_for(inner, &pos, true);
        int child_height = index->height - level - 1;
        if (node_full(inner->children[i], child_height)) {
            Node *right = split(index, inner->children[i], child_height);
            if (right == nullptr) return -1;
            memmove(inner->sizes + i + 2, inner->sizes + i + 1, (inner->n - i - 1) * sizeof(int32_t));
            memmove(inner->children + i + 2, inner->children + i + 1, (inner->n - i - 1) * sizeof(Node *));
            inner->children[i + 1] = right;
            inner->sizes[i] = node_size(inner->children[i], child_height);
            inner->sizes[i + 1] = node_size(right, child_height);
            ++inner->n;
            if (pos > inner->sizes[i]) {
                pos -= inner->sizes[i];
                ++i;
            }
        }
        counts[level] = &inner->sizes[i];
        node = inner->children[i];
    }
    Leaf *leaf = static_cast<Leaf *>(node);
    memmove(leaf->values + pos + 1, leaf->values + pos, (leaf->n - pos) * sizeof(Entry));
    leaf->values[pos] = Entry{value, abbrev};
    ++leaf->n;
    for (int level = 0; level < index->height; ++level) ++*counts[level];
    ++index->count;
    return 0;
}

uint32_t rds_index_erase(RdsIndex *index, int32_t pos) {
    index->cacheValid = false;
    Node *path[kMaxDepth + 1];
    int slot[kMaxDepth + 1];
    Node *node = index->root;
    for (int level = 0; level < index->height; ++level) {
        Inner *inner = static_cast<Inner *>(node);
        int i = child_for(inner, &pos, false);
        --inner->sizes[i];
        path[level] = node;
        slot[level] = i;
        node = inner->children[i];
    }
    Leaf *leaf = static_cast<Leaf *>(node);
    uint32_t value = leaf->values[pos].value;
    memmove(leaf->values + pos, leaf->values + pos + 1, (leaf->n - pos - 1) * sizeof(Entry));
    --leaf->n;
    --index->count;
    // An emptied node leaves its parent, which may empty in turn; the last leaf stays.
    for (int level = index->height - 1; level >= 0 && node->n == 0 && path[level]->n > 1; --level) {
        Inner *parent = static_cast<Inner *>(path[level]);
        int i = slot[level];
        mal_free(node);
        memmove(parent->sizes + i, parent->sizes + i + 1, (parent->n - i - 1) * sizeof(int32_t));
        memmove(parent->children + i, parent->children + i + 1, (parent->n - i - 1) * sizeof(Node *));
        --parent->n;
        node = parent;
    }
    while (index->height > 0 && index->root->n == 1) {
        Node *child = static_cast<Inner *>(index->root)->children[0];
        mal_free(index->root);
        index->root = child;
        --index->height;
    }
    return value;
}
