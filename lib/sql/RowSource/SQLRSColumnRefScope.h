// The scope a tree is prepared in: per level, the row source whose row an expression of
// that level reads and the addresses of that row source's value stores.
#pragma once

class SQLRowSource;
class SQLValueStore;

class SQLRSColumnRefScope {
public:
    static constexpr int kMaxLevels = 10;

    SQLRSColumnRefScope() = default;
    SQLRSColumnRefScope(const SQLRSColumnRefScope &other);
    SQLRSColumnRefScope &operator=(const SQLRSColumnRefScope &other);
    ~SQLRSColumnRefScope();

    // A new deep copy, owned by the caller.
    SQLRSColumnRefScope *Copy() const { return new SQLRSColumnRefScope(*this); }

    // Takes over addresses (made with new[]). A walk deeper than kMaxLevels raises
    // SQLException QP999 instead of writing past the stack.
    void PushMap(int count, const SQLValueStore **addresses);
    void PopMap();
    void PushRowSource(SQLRowSource *rowSource);
    void PopRowSource();

    // level 0 is the innermost level, negative levels enclose it. A level or column that
    // was never pushed raises SQLException QP999.
    const SQLValueStore *GetValueStoreAddr(int level, int column) const;
    SQLRowSource *GetRowSource(int level) const;
    int TopMapLevel() const { return topMap; }

private:
    void copyFrom(const SQLRSColumnRefScope &other);
    void freeMaps();

    const SQLValueStore **maps[kMaxLevels] = {};
    SQLRowSource *rowSources[kMaxLevels] = {};
    int counts[kMaxLevels] = {};
    int topMap = -1;
    int topRowSource = -1;
};
