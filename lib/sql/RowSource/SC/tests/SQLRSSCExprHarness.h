// Runs a run-time expression or condition the way a query does: as the one column of a
// projection and inside a filter over the in-memory leaf, in both leaf modes, and checks
// that all four runs agree. Values read as typed text ("I:3", "S:ab", "N", "E:22012/306").
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "sql/Exception/SQLException.h"
#include "sql/RowSource/SC/SQLRSSCIsNull.h"
#include "sql/RowSource/SC/SQLRSSCNot.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSProject.h"
#include "sql/RowSource/tests/SQLRSTreeSupport.h"

namespace rstest {

inline std::string Typed(const SQLValueStore *v) {
    if (v->type == JSQL_ARRAY) {
        std::string s = "A[";
        for (int i = 0; i < v->ElementCount(); ++i) s += (i ? "," : "") + Typed(&v->Element(i));
        return s + "]";
    }
    if (v->IsNull()) return "N";
    const std::string bytes(reinterpret_cast<const char *>(v->Bytes()),
                            v->type & (JSQL_STRING | JSQL_RAW | JSQL_ML_STRING) ? v->Length() : 0);
    switch (v->type) {
        case JSQL_INTEGER:
            return "I:" + std::to_string(v->value.i);
        case JSQL_REAL: {
            char text[64];
            std::snprintf(text, sizeof text, "R:%.17g", v->value.r);
            return text;
        }
        case JSQL_DATE:
            return "D:" + std::to_string(v->value.i);
        case JSQL_INTERVAL_DAYS:
            return "ID:" + std::to_string(v->value.i);
        case JSQL_TIMESTAMP:
            return "T:" + std::to_string(v->value.l);
        case JSQL_INTERVAL_SECONDS:
            return "IS:" + std::to_string(v->value.l);
        case JSQL_STRING:
            return "S:" + bytes;
        case JSQL_ML_STRING:
            return "M:" + std::string(reinterpret_cast<const char *>(v->LanguageCode()), 5) + ":" + bytes;
        case JSQL_RAW:
            return "X:" + bytes;
        default:
            return "?";
    }
}

inline std::string ErrorText(const SQLException &e) {
    return std::string("E:") + e.GetSQLState() + "/" + std::to_string(e.GetKFXError());
}

using ExprMaker = std::function<SQLRSSCValueExpr *()>;
using CondMaker = std::function<SQLRSSCSearchCond *()>;

// One row of the given table (default: a single row of sample()) through root; every value
// of every row, or the error.
// inspect, when given, sees the tree after its rows and before it is deleted.
inline std::string RunText(SQLRowSource *root, const std::function<void()> &inspect = nullptr) {
    std::string out;
    try {
        root = root->OptimizeRS();
        SQLRSPrepareContext context;
        root->Prepare(&context);
        root->Exec();
        while (root->Fetch()) {
            if (!out.empty()) out += ";";
            for (int c = 0; c < root->GetNumCols(); ++c) out += (c ? "," : "") + Typed(root->GetValueStoreAddr(c));
        }
        root->Break();
    } catch (const SQLException &e) {
        root->Break();
        out = ErrorText(e);
    }
    if (inspect) inspect();
    delete root;
    return out;
}

inline std::shared_ptr<SQLMemTable> OneRow() { return Table({{"7", "2", "abc"}}); }

// The value of the expression over each row of table, projected and as the operand of
// IS NOT NULL in a filter, over both leaf modes.
inline std::string Value(const ExprMaker &make, const std::shared_ptr<SQLMemTable> &table = OneRow()) {
    std::string projected[2], filtered[2];
    const SQLRSMemFetch::Mode modes[] = {SQLRSMemFetch::RefuseAll, SQLRSMemFetch::AcceptAndEvaluate};
    for (int m = 0; m < 2; ++m) {
        auto *list = new SQLRSSCValueExprRefPtrList;
        list->Append(RefPtr<SQLRSSCValueExpr>(make()));
        projected[m] = RunText(new SQLRSProject(new SQLRSMemFetch(table, modes[m]), list, false));
        auto *filter = new SQLRSFilter(new SQLRSMemFetch(table, modes[m]), new SQLRSSCNot(new SQLRSSCIsNull(make())));
        filtered[m] = RunText(filter);
    }
    EXPECT_EQ(projected[0], projected[1]);
    EXPECT_EQ(filtered[0], filtered[1]);
    // The filter passes the rows whose value is not NULL, or fails the same way.
    if (projected[0].rfind("E:", 0) == 0) {
        EXPECT_EQ(filtered[0], projected[0]);
    } else {
        auto rows = [](const std::string &s) {
            std::vector<std::string> out;
            for (std::size_t at = 0; !s.empty();) {
                const std::size_t end = s.find(';', at);
                out.push_back(s.substr(at, end == std::string::npos ? end : end - at));
                if (end == std::string::npos) break;
                at = end + 1;
            }
            return out;
        };
        std::size_t notNull = 0;
        for (const std::string &v : rows(projected[0])) notNull += v != "N";
        EXPECT_EQ(rows(filtered[0]).size(), notNull) << projected[0] << " | " << filtered[0];
    }
    return projected[0];
}

// "T", "F" or "U" per row of table (joined by ";"), or the error: the condition and its
// negation as filters over both leaf modes.
inline std::string Truth(const CondMaker &make, const std::shared_ptr<SQLMemTable> &table = OneRow()) {
    std::string answer[2];
    const SQLRSMemFetch::Mode modes[] = {SQLRSMemFetch::RefuseAll, SQLRSMemFetch::AcceptAndEvaluate};
    for (int m = 0; m < 2; ++m) {
        // Tag each row with its position so that the two filters' rows can be merged.
        const std::string all = RunText(new SQLRSMemFetch(table, modes[m]));
        const std::string yes = RunText(new SQLRSFilter(new SQLRSMemFetch(table, modes[m]), make()));
        const std::string no = RunText(new SQLRSFilter(new SQLRSMemFetch(table, modes[m]), new SQLRSSCNot(make())));
        if (yes.rfind("E:", 0) == 0 || no.rfind("E:", 0) == 0) {
            answer[m] = yes.rfind("E:", 0) == 0 ? yes : no;
            continue;
        }
        auto split = [](const std::string &s) {
            std::vector<std::string> rows;
            std::size_t at = 0;
            while (!s.empty() && at <= s.size()) {
                const std::size_t end = s.find(';', at);
                rows.push_back(s.substr(at, end == std::string::npos ? std::string::npos : end - at));
                if (end == std::string::npos) break;
                at = end + 1;
            }
            return rows;
        };
        std::vector<std::string> rows = split(all), t = split(yes), f = split(no);
        std::size_t ti = 0, fi = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!answer[m].empty()) answer[m] += ";";
            if (ti < t.size() && t[ti] == rows[i]) {
                answer[m] += "T";
                ++ti;
            } else if (fi < f.size() && f[fi] == rows[i]) {
                answer[m] += "F";
                ++fi;
            } else {
                answer[m] += "U";
            }
        }
    }
    EXPECT_EQ(answer[0], answer[1]);
    return answer[0];
}

}  // namespace rstest
