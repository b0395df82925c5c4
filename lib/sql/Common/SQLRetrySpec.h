// One ORDER BY key through which a RETRY resumes a query after its last delivered row, and
// the kinds of RETRY clause.
#pragma once

class SQLValueStore;
class SQLParameter;

// 1 resumes strictly after the saved row, 2 at the saved row itself.
enum SQLRetryClauseType : int { SQL_RETRY_NONE = 0, SQL_RETRY = 1, SQL_RETRY_REPEAT_LAST_ROW = 2 };

class SQLRetrySpec {
public:
    int columnNumber = 0;               // the key's column in the statement's result
    int childColumn = 0;                // the key's column below the select list; -1 until the filter is built
    int descending = 0;                 // the key's ordering
    SQLValueStore *current = nullptr;   // the column's value in the current row; not owned
    SQLValueStore *saved = nullptr;     // the key's value in the last delivered row; owned by the tree data
    SQLParameter *parameter = nullptr;  // brings the saved value back on retry; owned by the tree data
};
