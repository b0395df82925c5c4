// Fixture for preparing whole statements over the sample dictionary.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "qpd/tests/dd_sample_dumps.h"
#include "sql/Exception/SQLException.h"
#include "sql/Schema/SQLDictionarySource.h"
#include "sql/Schema/SQLSchemaMgr.h"
#include "sql/Statement/SQLPrepareTree.h"

class PrepareTreeTest : public DdFixture {
protected:
    void SetUp() override {
        DdFixture::SetUp();
        dump("dpx.pd", dd_test::px_domains());
        dump("dpxcus010", dd_test::pxcus010());
        dump("dpxord400", dd_test::pxord400());
        SQLDictionarySource::SetInstance(nullptr);
        SQLSchemaMgr::Exit();
    }
    void TearDown() override { SQLSchemaMgr::Exit(); }

    // "STATE message" of the failure, or "" when text prepares.
    static std::string failure(const char *text, int mode = 0) {
        try {
            SQLPrepareTree(text, mode);
        } catch (const SQLException &e) {
            return std::string(e.GetSQLState()) + " " + e.GetMessageText()->GetString();
        }
        return "";
    }
    // name:TYPE/depth per result column.
    static std::string columns(const SQLPreparedTree &tree) {
        std::string out;
        for (int i = 0; i < tree.NrResultColumns(); ++i) {
            const SQLColumnDescriptor *c = tree.GetResultColumn(i);
            out += std::string(i ? " " : "") + c->name + ":" + std::to_string(c->type) + "/" + std::to_string(c->depth);
        }
        return out;
    }
    // name:TYPE/depth per result column of text, or "STATE message" when it fails.
    static std::string described(const char *text, int mode = 0) {
        try {
            return columns(SQLPrepareTree(text, mode));
        } catch (const SQLException &e) {
            return std::string(e.GetSQLState()) + " " + e.GetMessageText()->GetString();
        }
    }
};
