// One run-time sort key (column, data language, direction) and the list of them that the
// semantic tree hands to the execution tree.
#pragma once

#include "sql/Templates/Instances/SQLListInstances.h"

class SQLSortSpec {
public:
    SQLSortSpec() = default;
    // language -1: not language dependent; direction 0 ascending, otherwise descending.
    SQLSortSpec(int column, int language, int direction) : column(column), language(language), direction(direction) {}

    int GetColumn() const { return column; }
    int GetLanguage() const { return language; }
    int GetDirection() const { return direction; }
    bool IsDescending() const { return direction != 0; }
    void SetColumn(int c) { column = c; }

    // "SortSpec(column,[language=n,]ASCENDING|DESCENDING)".
    void Log() const;

private:
    int column = 0;
    int language = -1;
    int direction = 0;
};
