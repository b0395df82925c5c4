// Classic statements parsed over the sample dictionary (pxcus010, pxord400): reports are
// collected with their line numbers and every parsed handle is closed after the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qp/classic_sql.h"
#include "qp/qp_trace.h"
#include "qpd/tests/dd_sample_dumps.h"

namespace qp_test {

inline std::vector<std::string> &reported() {
    static std::vector<std::string> all;
    return all;
}
inline void collect(int line, const char *text) { reported().push_back(std::to_string(line) + ":" + text); }

}  // namespace qp_test

class QpDictionaryTest : public DdFixture {
protected:
    void SetUp() override {
        DdFixture::SetUp();
        write_sample_dumps();
        previous_ = classic_sql_init_func(SQL_FUNC_ERROR, reinterpret_cast<QpcFunc>(qp_test::collect));
        qp_test::reported().clear();
    }
    void TearDown() override {
        for (SqlId *id : handles_) classic_sql_close(id);
        classic_sql_init_func(SQL_FUNC_ERROR, previous_);
        DdFixture::TearDown();
    }
    // The handle of the text, or null; reports since the last call in reports().
    SqlId *parse(const std::string &text, int mode = 0) {
        qp_test::reported().clear();
        buffer_ = text;
        SqlId *id = classic_sql_parse(buffer_.data(), 1, mode);
        if (id != nullptr) handles_.push_back(id);
        return id;
    }
    // The reports joined by ";" without the closing count of a failed parse.
    static std::string reports() {
        std::string out;
        for (const std::string &r : qp_test::reported()) {
            if (r.find("errors during scanning/parsing") != std::string::npos) continue;
            out += (out.empty() ? "" : ";") + r;
        }
        return out;
    }
    // "ok" for a parsed text, else its reports.
    std::string outcome(const std::string &text, int mode = 0) {
        SqlId *id = parse(text, mode);
        if (id != nullptr && reports().empty()) return "ok";
        return reports();
    }

    std::string buffer_;
    std::vector<SqlId *> handles_;
    QpcFunc previous_ = nullptr;
};
