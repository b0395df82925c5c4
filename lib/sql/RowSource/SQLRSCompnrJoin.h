// The join of a table whose company number comes from a column of the left side: the right
// side stands under a cloner, and the left row's company numbers are bound per row like
// any other join parameter. It never merges into a driver fetch.
#pragma once

#include "sql/RowSource/SQLRSJoin.h"

class SQLLanguageParameter;

class SQLRSCompnrJoin : public SQLRSJoin {
public:
    // Takes the children and the condition; the parameters stay the statement's.
    SQLRSCompnrJoin(SQLJoinType type, SQLRowSource *left, SQLRowSource *right, SQLRSSCSearchCond *condition,
                    const List<int> &compnrColumns, const List<SQLParameter *> &compnrParameters,
                    SQLLanguageParameter *language);
    ~SQLRSCompnrJoin() override;

    SQLRowSource *SimplifyTree(SQLRSSimplifyInfo *info) override;
    SQLRowSource *CombineJoin(SQLDatabaseInstance **instance, int *tables, List<const SQLRSSCSearchCond *> *,
                              Bool *combinable) override {
        *instance = nullptr;
        *tables = 0;
        *combinable = false;
        return this;
    }
    const List<int> &CompnrColumns() const { return compnrColumns; }

protected:
    SQLRowSource *DoClone(const List<SQLParameter *> *parameters) const override;
    void DoLog() override;
    bool ownsParameter(const SQLParameter *parameter) const override;
    const char *className() const override { return "SQLRSCompnrJoin"; }

private:
    List<int> compnrColumns;
    List<SQLParameter *> compnrParameters;
    SQLLanguageParameter *language;
};
