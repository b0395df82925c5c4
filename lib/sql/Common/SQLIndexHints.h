// The index numbers that one USE INDEX hint names for a table, with the order asked for.
#pragma once

enum SQLIndexHintMode : int { SQL_INDEX_HINT_NONE = 0, SQL_INDEX_HINT_ASC = 1, SQL_INDEX_HINT_DESC = 2 };

struct SQLIndexHints {
    static constexpr int MaxIndexNumbers = 4;
    int count = 0;
    unsigned char numbers[MaxIndexNumbers] = {0, 0, 0, 0};
    SQLIndexHintMode mode = SQL_INDEX_HINT_NONE;
};
