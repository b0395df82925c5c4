// Type sets, truth-value tables, data type texts and column descriptor copies.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/Type/SQLDataType.h"
#include "sql/Type/SQLTruthValueLogic.h"
#include "sql/Type/SQLTypeSet.h"

namespace {
// Checks type sets, three-valued logic, type texts and column descriptors, mostly with tables of
// inputs and expected results. This helper builds a set from a list of types, and the set tests
// compare masks, so the order of insertion does not matter. The descriptor tests look at name
// pointers as well as text, because ownership decides whether a copy shares the name or has its
// own.
SQLTypeSet setOf(std::initializer_list<SQLType> types) {
    SQLTypeSet set;
    for (SQLType t : types) set.Insert(t);
    return set;
}
}  // namespace

TEST(SQLTypeSet, MembershipAndSubtypes) {
    SQLTypeSet all;
    EXPECT_TRUE(all.IsEmpty());
    all.InsertAllTypes();
    // 1919 is 0x77F, the constant that InsertAllTypes stores.
    EXPECT_EQ(all.Mask(), 1919u);
    EXPECT_FALSE(all.Contains(JSQL_ARRAY));
    const SQLTypeSet integers = setOf({JSQL_INTEGER});
    // The relation runs one way: a set with INTEGER satisfies a request for REAL, but the last
    // check shows that REAL does not satisfy INTEGER.
    EXPECT_TRUE(integers.ContainsSubType(JSQL_REAL));
    EXPECT_FALSE(integers.Contains(JSQL_REAL));
    EXPECT_TRUE(integers.ContainsStrictSubType(JSQL_REAL));
    // INTEGER is itself in the set, so it is not a strict subtype match.
    EXPECT_FALSE(integers.ContainsStrictSubType(JSQL_INTEGER));
    EXPECT_TRUE(setOf({JSQL_STRING}).ContainsStrictSubType(JSQL_ML_STRING));
    EXPECT_FALSE(setOf({JSQL_REAL}).ContainsSubType(JSQL_INTEGER));
}

TEST(SQLTypeSet, IntersectComparable) {
    struct Case {
        SQLTypeSet a;
        SQLTypeSet b;
        SQLTypeSet result;
    };
    // The first two rows swap the operands and must agree on the supertype. In the third, DATE has
    // no partner and drops out; in the fourth, INTEGER and STRING are unrelated, so only the
    // shared DATE remains.
    const Case cases[] = {
        {setOf({JSQL_REAL}), setOf({JSQL_INTEGER}), setOf({JSQL_REAL})},
        {setOf({JSQL_INTEGER}), setOf({JSQL_REAL}), setOf({JSQL_REAL})},
        {setOf({JSQL_STRING, JSQL_DATE}), setOf({JSQL_ML_STRING}), setOf({JSQL_ML_STRING})},
        {setOf({JSQL_DATE, JSQL_INTEGER}), setOf({JSQL_DATE, JSQL_STRING}), setOf({JSQL_DATE})},
        {setOf({JSQL_RAW}), setOf({JSQL_BLOB}), setOf({})},
    };
    for (const auto &c : cases) {
        SQLTypeSet set = c.a;
        set.IntersectComparable(c.b);
        EXPECT_EQ(set.Mask(), c.result.Mask());
    }
    SQLTypeSet one = setOf({JSQL_INTEGER, JSQL_STRING});
    // The single-type overload wraps its argument in a set; INTEGER meets REAL and becomes REAL,
    // while STRING finds no partner.
    one.IntersectComparable(JSQL_REAL);
    EXPECT_EQ(one.Mask(), static_cast<uint32_t>(JSQL_REAL));
}

TEST(SQLTypeSet, DowncastableTypesAndTheOneType) {
    // INTEGER in the set causes DATE to be removed; STRING is not affected.
    SQLTypeSet mixed = setOf({JSQL_INTEGER, JSQL_DATE, JSQL_STRING});
    mixed.EliminateDowncastableTypes();
    EXPECT_EQ(mixed.Mask(), setOf({JSQL_INTEGER, JSQL_STRING}).Mask());
    // Without a numeric type beside them, the date types stay.
    SQLTypeSet dates = setOf({JSQL_DATE, JSQL_TIMESTAMP});
    dates.EliminateDowncastableTypes();
    EXPECT_EQ(dates.Mask(), setOf({JSQL_DATE, JSQL_TIMESTAMP}).Mask());

    // GetSuperType may reduce a pair to its supertype first, whereas GetTheType needs exactly one
    // member from the start. That is why {INTEGER, REAL} succeeds in the first and fails in the
    // second.
    struct Case {
        SQLTypeSet set;
        bool super;
        SQLType superType;
        bool one;
    };
    const Case cases[] = {
        {setOf({JSQL_INTEGER, JSQL_REAL}), true, JSQL_REAL, false},
        {setOf({JSQL_INTEGER, JSQL_DATE}), false, JSQL_UNDEFINED, false},
        {setOf({JSQL_STRING, JSQL_ML_STRING}), true, JSQL_ML_STRING, false},
        {setOf({JSQL_RAW}), true, JSQL_RAW, true},
        {setOf({}), false, JSQL_UNDEFINED, false},
    };
    for (const auto &c : cases) {
        // Reset for each case, so that a type left by the previous one cannot satisfy the check.
        SQLType type = JSQL_UNDEFINED;
        EXPECT_EQ(c.set.GetSuperType(type), c.super);
        if (c.super) {
            // Checked before GetTheType runs, since that call may write the same variable.
            EXPECT_EQ(type, c.superType);
        }
        EXPECT_EQ(c.set.GetTheType(type), c.one);
    }
}

TEST(TruthValues, FullTables) {
    // Rows and columns of the tables below follow this order, so andTable[1][2] is TRUE AND
    // UNKNOWN.
    const SQLTruthValue values[] = {TV_FALSE, TV_TRUE, TV_UNKNOWN};
    const SQLTruthValue andTable[3][3] = {
        {TV_FALSE, TV_FALSE, TV_FALSE}, {TV_FALSE, TV_TRUE, TV_UNKNOWN}, {TV_FALSE, TV_UNKNOWN, TV_UNKNOWN}};
    const SQLTruthValue orTable[3][3] = {
        {TV_FALSE, TV_TRUE, TV_UNKNOWN}, {TV_TRUE, TV_TRUE, TV_TRUE}, {TV_UNKNOWN, TV_TRUE, TV_UNKNOWN}};
    const SQLTruthValue notTable[3] = {TV_TRUE, TV_FALSE, TV_UNKNOWN};
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(TVNot(values[a]), notTable[a]);
        for (int b = 0; b < 3; ++b) {
            EXPECT_EQ(TVAnd(values[a], values[b]), andTable[a][b]) << a << b;
            EXPECT_EQ(TVOr(values[a], values[b]), orTable[a][b]) << a << b;
        }
    }
}

TEST(SQLDataType, TextForms) {
    struct Case {
        SQLDataType type;
        const char *text;
        const char *ansi;
    };
    // The RAW length of 16 appears in neither text: the plain form is the bare type name and the
    // ANSI form has a fixed 1024.
    const Case cases[] = {{{JSQL_STRING, 10, true}, "CHAR(10)", "CHAR(10)"},
                          {{JSQL_STRING, 7, false}, "VARCHAR(7)", "VARCHAR(7)"},
                          {{JSQL_RAW, 16, false}, "RAW", "BIT VARYING(1024)"},
                          {{JSQL_TIMESTAMP, 0, false}, "TIMESTAMP", "TIMESTAMP"}};
    for (const auto &c : cases) {
        EXPECT_STREQ(c.type.ToString().GetString(), c.text);
        EXPECT_STREQ(c.type.ToAnsiString().GetString(), c.ansi);
    }
}

TEST(SQLColumnDescriptor, CopiesOfAnOwnedNameAreIndependent) {
    // Four characters and the terminator, allocated with new[] because the descriptor will own the
    // buffer and release it with delete[].
    char *name = new char[5];
    std::strcpy(name, "col1");
    auto source =
        std::make_unique<SQLColumnDescriptor>(name, JSQL_STRING, 12, false, SQL_VARIANCE_FIXED, TV_TRUE, 1, true);
    SQLColumnDescriptor copy(*source);
    // Starts with a borrowed literal, which the assignment must replace without trying to free it.
    SQLColumnDescriptor assigned("other", JSQL_INTEGER, TV_FALSE, 1);
    assigned = *source;
    EXPECT_NE(copy.name, source->name);
    // Destroys the source and its name, so the checks that follow only hold if both copies have
    // buffers of their own.
    source.reset();
    EXPECT_STREQ(copy.name, "col1");
    EXPECT_STREQ(assigned.name, "col1");
    EXPECT_EQ(copy.length, 12u);
    EXPECT_TRUE(copy.ownsName);
    SQLColumnDescriptor &alias = assigned;
    // Self-assignment must leave the owned name in place.
    assigned = alias;
    EXPECT_STREQ(assigned.name, "col1");
}

TEST(SQLColumnDescriptor, CopiesOfASharedNameSharePointer) {
    // Static storage outlives both descriptors, as a borrowed name must.
    static const char name[] = "shared";
    SQLColumnDescriptor source(name, JSQL_DATE, TV_FALSE, 1);
    SQLColumnDescriptor copy(source);
    // Compares addresses, not text: a borrowed name is passed on as the same pointer.
    EXPECT_EQ(copy.name, name);
    EXPECT_FALSE(copy.ownsName);
    // The short constructor fills in fixed variance and no multibyte flag, and the copy carries
    // both over.
    EXPECT_EQ(copy.variance, SQL_VARIANCE_FIXED);
    EXPECT_FALSE(copy.mb);
}
