// Parsing one statement text into the root node of its semantic tree.
#pragma once

class SQLVTNode;
class SQLVTreeData;

// The root (a select root, SQLVTDelete or SQLVTUpdate), owned by the caller. text must stay
// unchanged until the call returns. Failures: SQLExSyntaxError with SQLSTATE and line,
// StackExOverflow for more than 100 pending objects; nothing built is left behind, while
// treeData keeps the tables and parameters registered so far.
SQLVTNode *SQLParse(const char *text, int prepareMode, SQLVTreeData *treeData);

// The value of an enumeration constant written as domain.constant; false when the data
// dictionary does not know it (value untouched).
bool SQLGetEnumValue(const char *text, int *value);
