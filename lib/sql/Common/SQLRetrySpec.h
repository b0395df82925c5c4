// One ORDER BY key through which a RETRY resumes a query after its last delivered row.
#pragma once

class SQLValueStore;
class SQLParameter;

class SQLRetrySpec {
public:
    int columnNumber = 0;               // the key's column in the statement's result
    int marker = 0;                     // set to -1 by the sort node
    int descending = 0;                 // the key's ordering
    SQLValueStore *current = nullptr;   // the column's value in the current row; not owned
    SQLValueStore *saved = nullptr;     // the key's value in the last delivered row; owned by the tree data
    SQLParameter *parameter = nullptr;  // brings the saved value back on retry; owned by the tree data
};
