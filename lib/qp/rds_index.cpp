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
    uint32_t firsts[kFan];  // abbreviated key of each child's first entry
    Node *children[kFan];
};

uint32_t first_key(const Node *node, int height) {
    if (height > 0) return static_cast<const Inner *>(node)->firsts[0];
    return node->n > 0 ? static_cast<const Leaf *>(node)->values[0].abbrev : 0;
}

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
    bool ordered;  // the abbreviated keys do not fall along the index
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
        memcpy(to->firsts, from->firsts + keep, moved * sizeof(uint32_t));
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

// A leaf with the inner nodes and child slots on the way to it.
struct Path {
    Inner *nodes[kMaxDepth];
    int slots[kMaxDepth];
};

Leaf *descend(RdsIndex *index, int32_t pos, Path *path, int32_t *in_leaf) {
    Node *node = index->root;
    for (int level = 0; level < index->height; ++level) {
        Inner *inner = static_cast<Inner *>(node);
        int i = child_for(inner, &pos, false);
        path->nodes[level] = inner;
        path->slots[level] = i;
        node = inner->children[i];
    }
    *in_leaf = pos;
    return static_cast<Leaf *>(node);
}

// Renews the first keys along a path, from the leaf up.
void renew_firsts(RdsIndex *index, const Path &path) {
    for (int level = index->height - 1; level >= 0; --level) {
        Inner *inner = path.nodes[level];
        int i = path.slots[level];
        inner->firsts[i] = first_key(inner->children[i], index->height - level - 1);
    }
}

// Whether an abbreviated key at pos (before an insert there, or in place of the entry
// there) keeps the keys in order with its neighbours.
bool fits_between(RdsIndex *index, int32_t pos, uint32_t abbrev, bool replacing) {
    uint32_t key;
    if (pos > 0 && (rds_index_get(index, pos - 1, &key), key > abbrev)) return false;
    int32_t next = replacing ? pos + 1 : pos;
    return next >= index->count || (rds_index_get(index, next, &key), key >= abbrev);
}

}  // namespace

RdsIndex *rds_index_new(MalId id) {
    RdsIndex *index = static_cast<RdsIndex *>(mal_allocater(sizeof(RdsIndex), MAL_ID | MAL_FREEABLE | MAL_ZERO, id));
    if (index == nullptr) return nullptr;
    index->id = id;
    index->ordered = true;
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
    index->ordered = true;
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
    if (index->ordered && !fits_between(index, pos, abbrev, true)) index->ordered = false;
    Path path;
    int32_t in_leaf;
    Leaf *leaf = descend(index, pos, &path, &in_leaf);
    leaf->values[in_leaf].abbrev = abbrev;
    renew_firsts(index, path);
    index->cacheValid = false;
}

int32_t rds_index_bound(RdsIndex *index, uint32_t key, bool after) {
    if (!index->ordered) return -1;
    // An entry belongs before the bound while its key is below key (after: not above it).
    auto before = [key, after](uint32_t entry) { return after ? entry <= key : entry < key; };
    Node *node = index->root;
    int32_t base = 0;
    for (int level = 0; level < index->height; ++level) {
        Inner *inner = static_cast<Inner *>(node);
        int i = 0;
        while (i + 1 < inner->n && before(inner->firsts[i + 1])) base += inner->sizes[i++];
        node = inner->children[i];
    }
    const Leaf *leaf = static_cast<const Leaf *>(node);
    int low = 0, high = leaf->n;
    while (low < high) {
        int mid = (low + high) / 2;
        if (before(leaf->values[mid].abbrev))
            low = mid + 1;
        else
            high = mid;
    }
    return base + low;
}

// Splits full nodes on the way down, so that every split has room in its parent; the counts
// along the path change only once the entry is in.
int rds_index_insert(RdsIndex *index, int32_t pos, uint32_t value, uint32_t abbrev) {
    bool ordered = index->ordered && fits_between(index, pos, abbrev, false);
    index->cacheValid = false;
    if (node_full(index->root, index->height)) {
        if (index->height == kMaxDepth) return -1;
        Inner *root = static_cast<Inner *>(new_node(index, false));
        if (root == nullptr) return -1;
        root->n = 1;
        root->children[0] = index->root;
        root->sizes[0] = index->count;
        root->firsts[0] = first_key(index->root, index->height);
        index->root = root;
        ++index->height;
    }
    Path path;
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
            memmove(inner->firsts + i + 2, inner->firsts + i + 1, (inner->n - i - 1) * sizeof(uint32_t));
            inner->children[i + 1] = right;
            inner->sizes[i] = node_size(inner->children[i], child_height);
            inner->sizes[i + 1] = node_size(right, child_height);
            inner->firsts[i + 1] = first_key(right, child_height);
            ++inner->n;
            if (pos > inner->sizes[i]) {
                pos -= inner->sizes[i];
                ++i;
            }
        }
        path.nodes[level] = inner;
        path.slots[level] = i;
        node = inner->children[i];
    }
    Leaf *leaf = static_cast<Leaf *>(node);
    memmove(leaf->values + pos + 1, leaf->values + pos, (leaf->n - pos) * sizeof(Entry));
    leaf->values[pos] = Entry{value, abbrev};
    ++leaf->n;
    for (int level = 0; level < index->height; ++level) ++path.nodes[level]->sizes[path.slots[level]];
    renew_firsts(index, path);
    ++index->count;
    index->ordered = ordered;
    return 0;
}

uint32_t rds_index_erase(RdsIndex *index, int32_t pos) {
    index->cacheValid = false;
    Path path;
    int32_t in_leaf;
    Leaf *leaf = descend(index, pos, &path, &in_leaf);
    uint32_t value = leaf->values[in_leaf].value;
    memmove(leaf->values + in_leaf, leaf->values + in_leaf + 1, (leaf->n - in_leaf - 1) * sizeof(Entry));
    --leaf->n;
    --index->count;
    // Counts and first keys are renewed from the leaf up; an emptied node leaves its parent,
    // which may empty in turn; the last leaf stays.
    for (int level = index->height - 1; level >= 0; --level) {
        Inner *parent = path.nodes[level];
        int i = path.slots[level];
        --parent->sizes[i];
        Node *child = parent->children[i];
        if (child->n == 0 && parent->n > 1) {
            mal_free(child);
            memmove(parent->sizes + i, parent->sizes + i + 1, (parent->n - i - 1) * sizeof(int32_t));
            memmove(parent->firsts + i, parent->firsts + i + 1, (parent->n - i - 1) * sizeof(uint32_t));
            memmove(parent->children + i, parent->children + i + 1, (parent->n - i - 1) * sizeof(Node *));
            --parent->n;
        } else {
            parent->firsts[i] = first_key(child, index->height - level - 1);
        }
    }
    while (index->height > 0 && index->root->n == 1) {
        Node *child = static_cast<Inner *>(index->root)->children[0];
        mal_free(index->root);
        index->root = child;
        --index->height;
    }
    return value;
}
