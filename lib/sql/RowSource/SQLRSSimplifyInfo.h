// What a consumer tells a row source during simplification: which of its output columns are
// read and in which data languages; the row source answers with its renumbering.
#pragma once

#include <cstdint>

#include "sql/Templates/Instances/DynamicArray.h"
#include "sql/Templates/Instances/SkipList.h"
#include "sql/include/SQLBasicTypes.h"

class SQLRowSource;
class SQLRSSCValueExpr;
class SQLRSSCSearchCond;

class SQLRSSimplifyInfo {
public:
    // Bit i: the data language with index i.
    using UsedLangs = uint64_t;
    static UsedLangs AllLangs();

    struct ColumnUsage {
        UsedLangs usedLangs = 0;
        Bool langInd = false;
        void Merge(const ColumnUsage &other) {
            usedLangs |= other.usedLangs;
            langInd = langInd || other.langInd;
        }
    };

    class ColumnUsageInfo {
    public:
        using Usages = SkipList<int, ColumnUsage>;
        ColumnUsageInfo();
        ~ColumnUsageInfo();
        ColumnUsageInfo(const ColumnUsageInfo &) = delete;
        ColumnUsageInfo &operator=(const ColumnUsageInfo &) = delete;

        // Merges into the column's entry, or inserts one.
        void Add(int column, const ColumnUsage &usage);
        // Raises SkipListExNotExists for a column without entry.
        UsedLangs GetLanguageUsage(int column) const;
        // Moves the entries from n on into a new info, renumbered from 0.
        ColumnUsageInfo *Split(int n);
        // Adds other's entries, renumbered by adding n; other stays as it was.
        void Join(int n, ColumnUsageInfo *other);
        void Log() const;
        static int IntCompare(const int &a, const int &b, const void *);

        // The walk in column order.
        Bool First() { return cursor->First(); }
        Bool Next() { return cursor->Next(); }
        Bool Valid() const { return cursor->Current() != nullptr; }
        int CurrentColumn() const { return cursor->GetCurrentKey(); }
        const ColumnUsage &CurrentUsage() const { return cursor->GetCurrentValue(); }

    private:
        explicit ColumnUsageInfo(Usages *list);
        Usages *usages;
        Usages::Stepper *cursor;
    };

    SQLRSSimplifyInfo();
    ~SQLRSSimplifyInfo();
    SQLRSSimplifyInfo(const SQLRSSimplifyInfo &) = delete;
    SQLRSSimplifyInfo &operator=(const SQLRSSimplifyInfo &) = delete;

    UsedLangs GetColumnLanguageUsage(int column) const { return columnUsageInfo->GetLanguageUsage(column); }
    // A new info (owned by the caller) with the entries from n on; its mapping is empty.
    SQLRSSimplifyInfo *Split(int n);
    // Takes other's entries, renumbered by adding n, and deletes other.
    void Join(int n, SQLRSSimplifyInfo *other);
    void Log() const;

    // Walks output positions in step with a consumer's usage: Used(n) answers whether
    // position n is read (always without info) and in which languages.
    class Walk {
    public:
        explicit Walk(SQLRSSimplifyInfo *info);
        Bool Used(int n, UsedLangs &langs);

    private:
        SQLRSSimplifyInfo *info;
        int next = -1;
        UsedLangs current;
    };

    // Sets the column number of every current-level reference to its mapping entry.
    void Renumber(SQLRSSCValueExpr *expr) const;
    void Renumber(SQLRSSCSearchCond *condition) const;
    // "[id]Class: SQLRSSimplifyInfo (address|NULL) (phase)" and the info, under the
    // simplification trace flag.
    static void Trace(const SQLRowSource *rowSource, const char *className, const SQLRSSimplifyInfo *info,
                      const char *phase);

    ColumnUsageInfo *columnUsageInfo;
    DynamicArray<int> columnIdMapping;
};
