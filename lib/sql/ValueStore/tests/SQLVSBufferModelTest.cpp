// Row buffers against a plain in-memory model under random writes, updates that grow and
// shrink rows, random reads and full iterations, with caches small enough to spill constantly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "al_1/qve_roots.h"
#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/ValueStore/SQLVSBuffer.h"
#include "temp_dir.h"

namespace {
// What one buffered row should contain. When textNull is set, text still holds the string drawn
// for the row, but the checks ignore it.
struct ModelRow {
    int number;
    bool textNull;
    std::string text;
};

std::string textOf(const SQLValueStore &v) {
    return std::string(reinterpret_cast<const char *>(v.Bytes()), v.Length());
}

// Fixed-size rows bring strings back blank padded to their declared length.
std::string unpadded(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // Nothing real is lost by trimming, because the test draws its texts from the letters a to z.
    // A text made of blanks alone becomes empty.
    return text;
}

// ASSERT_NE leaves just this helper when the row is missing, so the test loop has to ask
// HasFailure to stop.
void expectRow(const SQLValueStore *values, const ModelRow &row, const std::string &where) {
    ASSERT_NE(values, nullptr) << where;
    EXPECT_EQ(values[0].value.i, row.number) << where;
    EXPECT_EQ(values[1].IsNull(), row.textNull) << where;
    if (!row.textNull) {
        EXPECT_EQ(unpadded(textOf(values[1])), row.text) << where;
    }
}
}  // namespace

// Applies each random step to the buffer and to a vector of ModelRow. ids[i] and model[i] belong
// to the same row, and rows are never removed, so the index also gives the writing order.
TEST(SQLVSBufferModel, RandomWorkMatchesTheModel) {
    zamo_test::TempDir dir;
    set_qve_tmp(dir.path().c_str());
    SQLColumnDescriptor number("n", JSQL_INTEGER, TV_FALSE, 1);
    SQLColumnDescriptor variable("t", JSQL_STRING, 0xFFFFFFFFu, false, SQL_VARIANCE_VARIABLE, TV_TRUE, 1);
    SQLColumnDescriptor fixed("t", JSQL_STRING, 60, false, SQL_VARIANCE_FIXED, TV_TRUE, 1);
    struct Configuration {
        int cache;
        const SQLColumnDescriptor *text;
    };
    const Configuration configurations[] = {{1, &variable}, {2, &variable}, {5, &variable}, {71, &variable},
                                            {1, &fixed},    {2, &fixed},    {71, &fixed}};
    for (const auto &[cache, text] : configurations) {
        // The seed is the cache size, so each configuration repeats its own sequence on every run.
        std::mt19937 random(static_cast<unsigned>(cache));
        SQLVSBuffer buffer({&number, text}, cache);
        std::vector<ModelRow> model;
        std::vector<SQLVSBufferId> ids;
        SQLValueStore values[2];
        const SQLValueStore *row[] = {&values[0], &values[1]};
        // Lengths run from 0 to 60, which is just what the fixed column can hold.
        auto randomText = [&] { return std::string(random() % 61, static_cast<char>('a' + random() % 26)); };
        for (int step = 0; step < 3000; ++step) {
            const unsigned action = random() % 10;
            // Of ten actions four write, three update, two read and one iterates. An empty model
            // forces a write, as the others need a row to pick.
            if (action < 4 || model.empty()) {
                ModelRow m{static_cast<int>(random()), random() % 5 == 0, randomText()};
                values[0].SetInteger(m.number);
                values[1].SetString(reinterpret_cast<const unsigned char *>(m.text.data()),
                                    static_cast<unsigned>(m.text.size()));
                // The string is set first and nulled afterwards, so each write replaces whatever
                // the reused store held before.
                if (m.textNull) values[1].SetNull();
                ids.push_back(buffer.Write(row));
                model.push_back(m);
            } else if (action < 7) {
                const std::size_t i = random() % model.size();
                // The row is changed in place through the returned stores. No call hands it back,
                // so the buffer itself must keep the change when the row leaves the cache.
                SQLValueStore *stored = buffer.GetForUpdate(ids[i]);
                ModelRow &m = model[i];
                m.number = static_cast<int>(random());
                m.textNull = random() % 6 == 0;
                m.text = randomText();
                stored[0].SetInteger(m.number);
                stored[1].SetString(reinterpret_cast<const unsigned char *>(m.text.data()),
                                    static_cast<unsigned>(m.text.size()));
                if (m.textNull) stored[1].SetNull();
            } else if (action < 9) {
                const std::size_t i = random() % model.size();
                expectRow(buffer.GetForRead(ids[i]), model[i], "read " + std::to_string(i));
            } else {
                // Rows must come in writing order even after updates have changed their size, with
                // nullptr after the last.
                buffer.Iterate();
                for (std::size_t i = 0; i < model.size(); ++i)
                    expectRow(buffer.NextRowForRead(), model[i], "iteration " + std::to_string(i));
                EXPECT_EQ(buffer.NextRowForRead(), nullptr);
            }
            // Stops at the first bad step and names it, before later steps bury it in further
            // failures.
            if (HasFailure()) FAIL() << "cache " << cache << " fixed " << (text == &fixed) << " step " << step;
        }
    }
}
