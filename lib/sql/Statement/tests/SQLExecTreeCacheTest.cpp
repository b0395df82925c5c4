// The execution-tree key and cache: which keys find which tree, and that the sixth tree
// destroys the oldest.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "sql/Statement/SQLStatementData.h"

namespace {

using Key = SQLStatementData::ExecTreeId;

// A tree that only records its destruction.
class CountedTree : public SQLExecTree {
public:
    // The number is in the set exactly as long as the tree lives. The set is not owned and must
    // outlive every tree, since the destructor writes to it.
    explicit CountedTree(std::set<int> *alive, int n) : alive(alive), n(n) { alive->insert(n); }
    ~CountedTree() override { alive->erase(n); }
    void AcceptVisit(SQLVisitor &) override {}
    SQLExecTree *Optimize() override { return this; }
    void Prepare(SQLRSPrepareContext *) override {}
    void Attach(unsigned) override {}
    int GetNumCols() override { return 0; }
    const SQLColumnDescriptor *GetColumnDescriptor(int) override { return nullptr; }
    const SQLValueStore *GetValueStoreAddr(int) override { return nullptr; }
    void SetMaxRows(int) override {}
    void SetTimeOut(long) override {}
    void SetBufferSize(int) override {}
    int Exec() override { return 0; }
    int Fetch() override { return 0; }
    int SkipRows(int) override { return 0; }
    void Break() override {}
    void Close() override {}
    void Log() override {}
    int Number() const { return n; }

private:
    std::set<int> *alive;
    int n;
};

// Makes a key on the heap, which the caller owns. The flag defaults to TV_UNKNOWN, as in the keys
// looked for below; the cached keys mostly carry TV_FALSE or TV_TRUE.
Key *key(int compnr, int language = 0, int dependency = 1, SQLTruthValue flag = TV_UNKNOWN,
         std::initializer_list<int> compnrs = {}) {
    auto *made = new Key(0, compnr, language, dependency);
    for (int c : compnrs) made->compnrs.Insert(c);
    made->languageFlag = flag;
    return made;
}

// The key looked for is the receiver and the cached key the argument. With dependency 1 the cached
// key's flag decides: languages 2 and 3 match under TV_FALSE but not under TV_TRUE. With
// dependency 2 they differ even under TV_FALSE.
TEST(SQLExecTreeId, EqualsFollowsTheLanguageRules) {
    struct Case {
        const char *name;
        Key *lookedFor;
        Key *cached;
        bool equal;
    } cases[] = {
        {"same company", key(1), key(1, 0, 1, TV_FALSE), true},
        {"other company", key(1), key(2, 0, 1, TV_FALSE), false},
        {"retry form against normal", new Key(1, 1, 0, 1), key(1), false},
        {"language-independent plan, other language", key(1, 2), key(1, 3, 1, TV_FALSE), true},
        {"tree built with the data language, other language", key(1, 2), key(1, 3, 1, TV_TRUE), false},
        {"tree built with the data language, same language", key(1, 3), key(1, 3, 1, TV_TRUE), true},
        {"language-dependent form, other language", key(1, 2, 2), key(1, 3, 2, TV_FALSE), false},
        {"company-number parameters equal", key(1, 0, 1, TV_UNKNOWN, {4, 5}), key(1, 0, 1, TV_FALSE, {4, 5}), true},
        {"company-number parameters differ", key(1, 0, 1, TV_UNKNOWN, {4, 5}), key(1, 0, 1, TV_FALSE, {4, 6}), false},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<bool>(c.lookedFor->Equals(c.cached)), c.equal);
        // Keys that are equal hash alike, so the cache can find them.
        if (c.equal) {
            // The equal pairs include languages 2 and 3, and flags TV_UNKNOWN and TV_FALSE, so
            // with dependency 1 the hash must not vary with these. Unequal keys are not checked,
            // as they may collide.
            EXPECT_EQ(c.lookedFor->Hash(), c.cached->Hash());
        }
        delete c.lookedFor;
        delete c.cached;
    }
}

TEST(SQLExecTreeCache, SixthTreeDestroysTheOldestAndLookupsTakeTheTreeOut) {
    // Declared outside the block so that it outlives the cache and the trees, whose destructors
    // erase from it.
    std::set<int> alive;
    {
        SQLStatementData data(1, 0x3D0);
        // The cache takes over each tree, so the test does not delete them. Five fit; adding
        // company 6 destroys the tree of company 1.
        for (int compnr = 1; compnr <= 6; ++compnr)
            data.RecycleExecTree(key(compnr, 0, 1, TV_FALSE), new CountedTree(&alive, compnr));
        EXPECT_EQ(alive, (std::set<int>{2, 3, 4, 5, 6}));
        EXPECT_EQ(data.CachedTrees(), 5);
        // This key is only lent for the lookup and stays with the test.
        std::unique_ptr<Key> lookFor(key(1));
        EXPECT_EQ(data.GetExecTree(lookFor.get()), nullptr);
        lookFor.reset(key(4));
        // A tree that is found leaves the cache and belongs to the caller, so the count drops from
        // 5 to 4 and the same lookup then finds nothing.
        std::unique_ptr<SQLExecTree> found(data.GetExecTree(lookFor.get()));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(static_cast<CountedTree *>(found.get())->Number(), 4);
        EXPECT_EQ(data.CachedTrees(), 4);
        EXPECT_EQ(data.GetExecTree(lookFor.get()), nullptr);
    }
    // Tree 4 was destroyed through found, the other four with data.
    EXPECT_TRUE(alive.empty());  // the form's destruction destroyed every cached tree
}

}  // namespace
