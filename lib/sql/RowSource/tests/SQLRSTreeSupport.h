// Running hand-built trees over the in-memory leaf and reading their rows as text.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sql/RowSource/SQLRowSource.h"
#include "sql/RowSource/tests/SQLRSMemFetch.h"
#include "sql/RowSource/tests/SQLRSTestSupport.h"

namespace rstest {

inline std::string Text(const SQLValueStore *v) {
    if (v->IsNull()) return "N";
    switch (v->type) {
        case JSQL_INTEGER:
            return std::to_string(v->value.i);
        case JSQL_REAL:
            return std::to_string(v->value.r);
        case JSQL_STRING: {
            std::string s(reinterpret_cast<const char *>(v->Bytes()), v->Length());
            while (!s.empty() && s.back() == ' ') s.pop_back();
            return s;
        }
        default:
            return "?";
    }
}

// Prepares, executes and fetches every row; each row is its values joined by ",".
// beforeBreak runs after the last row, before Break.
inline std::vector<std::string> Rows(SQLRowSource *root, const std::function<void()> &beforeBreak = nullptr) {
    SQLRSPrepareContext context;
    root->Prepare(&context);
    root->Exec();
    std::vector<std::string> rows;
    while (root->Fetch()) {
        std::string row;
        for (int c = 0; c < root->GetNumCols(); ++c) row += (c ? "," : "") + Text(root->GetValueStoreAddr(c));
        rows.push_back(row);
    }
    if (beforeBreak) beforeBreak();
    root->Break();
    return rows;
}

// A table of two INTEGER columns and one STRING column; "N" in a cell is NULL.
inline std::shared_ptr<SQLMemTable> Table(const std::vector<std::vector<std::string>> &cells) {
    auto t = std::make_shared<SQLMemTable>();
    t->columns = {IntColumn("a"), IntColumn("b"), StrColumn("s")};
    for (const auto &row : cells)
        t->AddRow([&](SQLValueStore *v) {
            for (int c = 0; c < 3; ++c) {
                if (row[c] == "N") {
                    v[c].SetNull();
                } else if (c < 2) {
                    v[c].SetInteger(std::stoi(row[c]));
                } else {
                    v[c].SetString(reinterpret_cast<const unsigned char *>(row[c].data()),
                                   static_cast<unsigned>(row[c].size()));
                }
            }
        });
    return t;
}

}  // namespace rstest
