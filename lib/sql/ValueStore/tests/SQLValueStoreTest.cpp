// SQLValueStore: setters and buffer reuse, editing, copy and cast, concatenation,
// addition, comparison matrices and the trace form.
#include "sql/ValueStore/SQLValueStore.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <cstring>
#include <string>

#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Exception/SQLException.h"
#include "sql/Logger/SQLLogger.h"
#include "failing_allocator.h"

namespace {
// The cast copies nothing and passes no length, so the caller gives the length itself. That is
// what allows literals with NUL bytes inside, such as "\x00\x01" with length 2.
const unsigned char *u(const char *text) { return reinterpret_cast<const unsigned char *>(text); }

// Takes Length() bytes instead of stopping at a NUL, so trailing blanks and embedded NULs take
// part in the comparisons. For a multi-language string this gives the text without its language
// code.
std::string textOf(const SQLValueStore &v) {
    return std::string(reinterpret_cast<const char *>(v.Bytes()), v.Length());
}

// The length excludes the terminating NUL. The store keeps its own copy, so a temporary string may
// be passed.
void setString(SQLValueStore &v, const std::string &text) {
    v.SetString(u(text.c_str()), static_cast<unsigned>(text.size()));
}

// Fills the store with integer elements. The default nullIndex of -1 matches no position, because
// i starts at 0, so without the argument no element becomes null.
void setArray(SQLValueStore &v, std::initializer_list<int> values, int nullIndex = -1) {
    v.SetDimension(static_cast<int>(values.size()));
    int i = 0;
    for (int x : values) {
        v.Element(i).SetInteger(x);
        // Comes after SetInteger, so the null element is an integer that was made null and not an
        // undefined store.
        if (i == nullIndex) v.Element(i).SetNull();
        ++i;
    }
}

// Returns what Log() writes to stderr for one store. It swaps the process-wide logger and the
// trace flag for the duration of the call, so it must not run in parallel with other code that
// uses either.
std::string logged(const SQLValueStore &v) {
    SQLLogger *previous = SQLLogger::_instance;
    SQLRuntime::ClientResources().kelo_sql_trace = 1;
    SQLLogger logger;
    SQLLogger::SetInstance(&logger);
    testing::internal::CaptureStderr();
    v.Log();
    std::string text = testing::internal::GetCapturedStderr();
    // Must happen before the function returns: the local logger is destroyed then, and the global
    // pointer would be left pointing to it.
    SQLLogger::SetInstance(previous);
    // Puts back default-constructed values, not the ones found on entry. A test that sets its own
    // client resources loses them by calling this helper.
    SQLRuntime::ClientResources() = SQLRuntime::ClientResourceValues();
    return text;
}
}  // namespace

// A text needs one byte more than its length for the terminator, so "abcdef" gets a capacity of 7.
// A buffer is kept as long as the new length is below the capacity.
TEST(SQLValueStore, StringBufferIsReusedUntilAValueDoesNotFit) {
    SQLValueStore v;
    setString(v, "abcdef");
    EXPECT_EQ(v.value.bytes.capacity, 7u);
    const unsigned char *buffer = v.data;
    setString(v, "abc");
    EXPECT_EQ(v.data, buffer);
    EXPECT_EQ(textOf(v), "abc");
    // The reused buffer held 'd' at this position, so the setter has to write a new terminator
    // after the shorter text.
    EXPECT_EQ(v.data[3], '\0');
    setString(v, "abcdefg");  // 7 >= capacity 7: a new buffer of 8
    EXPECT_EQ(v.value.bytes.capacity, 8u);
    v.SetInteger(4);  // another kind of value frees the buffer
    EXPECT_EQ(v.data, nullptr);
    EXPECT_EQ(v.value.i, 4);
}

TEST(SQLValueStore, StringAndMLStringShareTheirBuffer) {
    SQLValueStore v;
    // The five bytes of the language code and their NUL come first, so the text takes offsets 6 to
    // 10 and its terminator sits at 11.
    v.SetMLString(u("en   "), u("hello"), 5);
    EXPECT_EQ(v.type, JSQL_ML_STRING);
    EXPECT_EQ(std::memcmp(v.LanguageCode(), "en   \0", 6), 0);
    EXPECT_EQ(textOf(v), "hello");
    EXPECT_EQ(v.data[11], '\0');
    setString(v, "hi");
    EXPECT_EQ(textOf(v), "hi");
    // The argument is the number of blanks to add, unlike PadToCharLength, which takes the length
    // to reach.
    v.RightPadString(2);
    EXPECT_EQ(textOf(v), "hi  ");
    v.SetRaw(u("\x01\x02"), 2);
    v.SetBlob(u("\x03"), 1);
    // Taken after SetBlob, so the check below shows that a RAW value of the same size moves into
    // the buffer of a BLOB.
    const unsigned char *buffer = v.data;
    v.SetRaw(u("\x04"), 1);
    EXPECT_EQ(v.data, buffer);
}

// Each source pointer here lies inside the buffer that the call is about to change. The setters
// must therefore allow overlapping ranges and must not release the old buffer before they have
// read from it.
TEST(SQLValueStore, SettingFromItsOwnBytesKeepsTheValue) {
    SQLValueStore v;
    setString(v, "abcdef");
    v.SetString(v.data + 2, 3);
    EXPECT_EQ(textOf(v), "cde");
    v.AppendString(v.data, 3);
    EXPECT_EQ(textOf(v), "cdecde");
    // The text "de" sits at offsets 1 and 2 of "cdecde", where the new language code will go.
    // Writing the code or giving up the buffer before the text is read would lose it.
    v.SetMLString(u("de   "), v.data + 1, 2);
    EXPECT_EQ(textOf(v), "de");
}

TEST(SQLValueStore, EditingTexts) {
    SQLValueStore v;
    setString(v, "ab");
    v.PadToCharLength(5);
    EXPECT_EQ(textOf(v), "ab   ");
    // A four-byte character whose second byte is 0xC0 or above takes two positions.
    const unsigned char wide[] = {'a', 0x9B, 0xC1, 0x80, 0x80, 'b'};
    v.SetString(wide, 6);
    v.PadToCharLength(5);
    // The text takes 1 + 2 + 1 = 4 positions in 6 bytes. Padding to 5 positions adds one blank,
    // which makes 7 bytes; counting bytes would have added nothing.
    EXPECT_EQ(v.Length(), 7u);
    setString(v, "abc  ");
    v.StripTrailingSpaces();
    EXPECT_EQ(textOf(v), "abc");
    setString(v, "   ");
    // With nothing but blanks the backward scan has to end at the start of the text and leave
    // length 0.
    v.StripTrailingSpaces();
    EXPECT_EQ(v.Length(), 0u);
    setString(v, "abcdef");
    v.TruncateString(2);
    EXPECT_EQ(textOf(v), "ab");
    v.TruncateString(10);  // never beyond the text
    EXPECT_EQ(textOf(v), "ab");
    setString(v, "MiXed");
    v.ToUpper();
    EXPECT_EQ(textOf(v), "MIXED");
    v.ToLower();
    EXPECT_EQ(textOf(v), "mixed");
    v.FillRaw(0xAB, 2);
    v.RightPadRaw(2);
    // RAW values are padded with zero bytes where strings get blanks. The explicit length of 4 is
    // needed because the expected value ends in NULs.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(v.data), 4), std::string("\xAB\xAB\0\0", 4));
    v.FillMLString(u("fr   "), 'z', 3);
    v.RightPadMLString(1);
    EXPECT_EQ(textOf(v), "zzz ");
}

TEST(SQLValueStore, IsEmptyAndIsAscii) {
    struct Case {
        const char *what;
        void (*set)(SQLValueStore &);
        bool empty;
    };
    // Numbers are empty when zero, texts when blank, RAW and BLOB when all their bytes are zero,
    // and nulls whatever their type. One empty element makes an array empty, so {1, 0} is empty,
    // while an array of dimension 0 has no such element and is not. The lambdas capture nothing,
    // which lets them convert to the plain function pointers in the table.
    const Case cases[] = {
        {"null",
         [](SQLValueStore &v) {
             v.SetInteger(3);
             v.SetNull();
         },
         true},
        {"zero", [](SQLValueStore &v) { v.SetInteger(0); }, true},
        {"int", [](SQLValueStore &v) { v.SetInteger(1); }, false},
        {"real", [](SQLValueStore &v) { v.SetReal(0.0); }, true},
        {"timestamp", [](SQLValueStore &v) { v.SetTimestamp(1); }, false},
        {"blanks", [](SQLValueStore &v) { v.FillString(' ', 3); }, true},
        {"text", [](SQLValueStore &v) { v.FillString('x', 1); }, false},
        {"zero raw", [](SQLValueStore &v) { v.FillRaw(0, 2); }, true},
        {"raw", [](SQLValueStore &v) { v.FillRaw(1, 2); }, false},
        // A BLOB is empty as a RAW is.
        {"no blob bytes", [](SQLValueStore &v) { v.SetBlob(u(""), 0); }, true},
        {"zero blob", [](SQLValueStore &v) { v.SetBlob(u("\0\0"), 2); }, true},
        {"blob", [](SQLValueStore &v) { v.SetBlob(u("\0x"), 2); }, false},
        {"null blob",
         [](SQLValueStore &v) {
             v.SetBlob(u("x"), 1);
             v.SetNull();
         },
         true},
        {"array with empty",
         [](SQLValueStore &v) {
             setArray(v, {1, 0});
         },
         true},
        {"array full",
         [](SQLValueStore &v) {
             setArray(v, {1, 2});
         },
         false},
        {"empty array", [](SQLValueStore &v) { v.SetDimension(0); }, false},
    };
    for (const auto &c : cases) {
        SQLValueStore v;
        c.set(v);
        EXPECT_EQ(v.IsEmpty(), c.empty) << c.what;
    }
    // Control characters do not count as ASCII here: a tab is enough for the answer to be false,
    // although its code is below 128.
    SQLValueStore v;
    setString(v, "plain ~");
    EXPECT_TRUE(v.IsAscii());
    setString(v, "tab\t");
    EXPECT_FALSE(v.IsAscii());
}

// A store that no setter has touched has type 0, and asking whether it is empty ends the process.
// EXPECT_DEATH runs the statement in a child process, so the other tests go on.
TEST(SQLValueStoreDeathTest, IsEmptyOfAnUndefinedStoreStops) {
    SQLValueStore undefined;
    EXPECT_DEATH(undefined.IsEmpty(), "Unexpected type 0");
}

// The target becomes null but does not take over the integer type of the source. The type of a
// store that received a null by Copy therefore says nothing about where the null came from.
TEST(SQLValueStore, CopyOfANullKeepsTypeAndBuffer) {
    SQLValueStore target, source;
    setString(target, "abc");
    source.SetInteger(1);
    source.SetNull();
    target.Copy(&source);
    EXPECT_TRUE(target.IsNull());
    EXPECT_EQ(target.type, JSQL_STRING);
    EXPECT_EQ(textOf(target), "abc");
}

TEST(SQLValueStore, CopyOfEveryType) {
    // The values are chosen so that a careless copy shows: 1LL << 40 does not fit into 32 bits,
    // the RAW value starts with a zero byte, and the array has a null in the middle.
    SQLValueStore sources[7];
    sources[0].SetReal(2.5);
    sources[1].SetTimestamp(1LL << 40);
    sources[2].SetMLString(u("nl   "), u("hallo"), 5);
    sources[3].SetRaw(u("\x00\x01"), 2);
    sources[4].SetBlob(u("bl"), 2);
    setArray(sources[5], {4, 5, 6}, 1);
    sources[6].SetIntervalSeconds(-3);
    for (const auto &source : sources) {
        SQLValueStore copy;
        copy.Copy(&source);
        EXPECT_EQ(copy.type, source.type);
        EXPECT_TRUE(copy.IsIdentical(&source)) << source.type;
        // A second check beside IsIdentical, which ignores trailing blanks and treats nulls of
        // different types as the same. The trace text also shows lengths and blanks.
        EXPECT_EQ(logged(copy), logged(source));
    }
}

// Taking one element out of an array into the array's own store (one language of a
// multi-language value, say) must read the element before the array is released.
TEST(SQLValueStore, CopyOfAnElementOfItsOwnArray) {
    struct Case {
        const char *what;
        bool cast;    // CopyAndCast to ML_STRING instead of Copy
        bool nested;  // the element sits in an array inside the array
    };
    const Case cases[] = {
        {"copy", false, false}, {"copy nested", false, true}, {"cast", true, false}, {"cast nested", true, true}};
    for (const auto &c : cases) {
        SQLValueStore v;
        v.SetDimension(2);
        v.Element(1).SetInteger(5);
        // Points into memory owned by v. Once Copy or CopyAndCast has replaced the value of v it
        // may no longer be used, so the checks below read only v.
        SQLValueStore *holder = &v.Element(0);
        if (c.nested) {
            // Turns element 0 into an array of its own and moves one level down. Releasing the
            // outer array then releases the inner one too, so the source is lost at either depth
            // if it is read too late.
            holder->SetDimension(1);
            holder = &holder->Element(0);
        }
        setString(*holder, "a text longer than any slack");
        if (c.cast)
            v.CopyAndCast(holder, JSQL_ML_STRING);
        else
            v.Copy(holder);
        // Casting a string to ML_STRING gives an array with one element per data language, so v is
        // an array again and the text is found in its first element. A plain copy leaves v a
        // string.
        if (c.cast) {
            ASSERT_EQ(v.type, JSQL_ARRAY) << c.what;
            // An assertion that returns on failure, so that Element(0) is not read from an array
            // without elements.
            ASSERT_GE(v.ElementCount(), 1);
            EXPECT_EQ(textOf(v.Element(0)), "a text longer than any slack") << c.what;
        } else {
            ASSERT_EQ(v.type, JSQL_STRING) << c.what;
            EXPECT_EQ(textOf(v), "a text longer than any slack") << c.what;
        }
    }
}

// Here the setter sees only a pointer and a length, not the element they come from. It still has
// to take the bytes before it releases the elements of v, because they belong to one of them.
TEST(SQLValueStore, SettingFromTheBytesOfAnElementOfItsOwnArray) {
    const std::string text = "a text longer than any slack";
    struct Case {
        const char *what;
        void (*set)(SQLValueStore &v, const SQLValueStore &element);
        SQLType type;
    };
    const Case cases[] = {
        {"string", [](SQLValueStore &v, const SQLValueStore &e) { v.SetString(e.Bytes(), e.Length()); }, JSQL_STRING},
        {"ml string",
         [](SQLValueStore &v, const SQLValueStore &e) { v.SetMLString(e.LanguageCode(), e.Bytes(), e.Length()); },
         JSQL_ML_STRING},
        {"raw", [](SQLValueStore &v, const SQLValueStore &e) { v.SetRaw(e.Bytes(), e.Length()); }, JSQL_RAW},
    };
    for (const auto &c : cases) {
        SQLValueStore v;
        v.SetDimension(1);
        // The element is a multi-language string in every case, so that LanguageCode() and Bytes()
        // both have something to deliver. In the second case both arguments point into the array
        // being replaced.
        v.Element(0).SetMLString(u("en   "), u(text.c_str()), static_cast<unsigned>(text.size()));
        c.set(v, v.Element(0));
        ASSERT_EQ(v.type, c.type) << c.what;
        EXPECT_EQ(textOf(v), text) << c.what;
    }
}

TEST(SQLValueStore, CopyAndCast) {
    // The same result store takes every cast in turn, going from null to a number and then to
    // arrays of different sizes, so remains of an earlier value would show.
    SQLValueStore nullInteger, result;
    nullInteger.SetInteger(1);
    nullInteger.SetNull();
    result.CopyAndCast(&nullInteger, JSQL_REAL);
    EXPECT_TRUE(result.IsNull());

    SQLValueStore seven;
    seven.SetInteger(7);
    result.CopyAndCast(&seven, JSQL_REAL);
    EXPECT_EQ(result.type, JSQL_REAL);
    EXPECT_EQ(result.value.r, 7.0);

    // The language count is global. It is set back right after the cast and before the first
    // ASSERT, because a failing ASSERT leaves the test at once and later tests would still see 3
    // languages.
    SQLRuntime::SetDataLanguageCount(3);
    SQLValueStore x;
    setString(x, "x");
    result.CopyAndCast(&x, JSQL_ML_STRING);
    SQLRuntime::SetDataLanguageCount(1);
    ASSERT_EQ(result.type, JSQL_ARRAY);
    ASSERT_EQ(result.ElementCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(result.Element(i).type, JSQL_ML_STRING);
        // A plain string has no language, so each of the three elements gets the code "und" padded
        // to five bytes along with its own copy of the text.
        EXPECT_EQ(std::memcmp(result.Element(i).LanguageCode(), "und  ", 5), 0);
        EXPECT_EQ(textOf(result.Element(i)), "x");
    }

    SQLValueStore array;
    setArray(array, {1, 2});
    // An array is cast element by element. The result held three elements from the cast before and
    // must shrink to two.
    result.CopyAndCast(&array, JSQL_REAL);
    ASSERT_EQ(result.ElementCount(), 2);
    EXPECT_EQ(result.Element(1).value.r, 2.0);
}

// Only certain pairs of types can be cast. Integer to real works above, but the opposite direction
// ends the process with a message naming both types.
TEST(SQLValueStoreDeathTest, CopyAndCastOfAnotherPairStops) {
    SQLValueStore real, result;
    real.SetReal(1.0);
    EXPECT_DEATH(result.CopyAndCast(&real, JSQL_INTEGER),
                 "SQLValueStore::CopyAndCast: Cannot cast type REAL to type INTEGER");
}

TEST(SQLValueStore, Concatenate) {
    SQLValueStore a, b, result;
    setString(a, "abc");
    setString(b, "de");
    result.Concatenate(&a, &b);
    EXPECT_EQ(textOf(result), "abcde");
    // The result is also the left operand, so its length must be read and "de" appended without
    // first clearing the store.
    a.Concatenate(&a, &b);  // into the first operand
    EXPECT_EQ(textOf(a), "abcde");
    // The harder case: "de" in b has to end up behind the five bytes of a. Writing "abcde" to the
    // front of b before "de" has been moved or saved would destroy the second operand.
    b.Concatenate(&a, &b);  // even into the second one
    EXPECT_EQ(textOf(b), "abcdede");
    SQLValueStore r1, r2;
    r1.SetRaw(u("\x01"), 1);
    r2.SetRaw(u("\x02\x03"), 2);
    result.Concatenate(&r1, &r2);
    EXPECT_EQ(result.type, JSQL_RAW);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(result.data), result.Length()), "\x01\x02\x03");
    // One null operand is enough to make the result null, even though a still holds a text.
    b.SetNull();
    result.Concatenate(&a, &b);
    EXPECT_TRUE(result.IsNull());
}

TEST(SQLValueStore, ConcatenateReusesItsBufferWhileTheTotalFits) {
    SQLValueStore a, b, result, raw, longRaw;
    setString(a, "x");
    setString(b, std::string(200, 'b'));
    raw.SetRaw(u("\x01"), 1);
    longRaw.SetRaw(reinterpret_cast<const unsigned char *>(std::string(200, '\x02').data()), 200);
    SQLValueStore rawResult;
    // The first round, outside the counted loop, lets both results grow to the 1 + 200 = 201 bytes
    // they need. From then on the total fits and the count must stand still.
    result.Concatenate(&a, &b);
    rawResult.Concatenate(&raw, &longRaw);
    const std::size_t before = zamo_test::AllocationCount();
    for (int row = 0; row < 100; ++row) {
        result.Concatenate(&a, &b);
        rawResult.Concatenate(&raw, &longRaw);
    }
    // Read before the next check, which builds strings and so allocates memory itself.
    EXPECT_EQ(zamo_test::AllocationCount(), before);
    EXPECT_EQ(textOf(result), "x" + std::string(200, 'b'));
    EXPECT_EQ(rawResult.Length(), 201u);
}

TEST(SQLValueStore, AddMatrixWrapsWithoutOverflow) {
    // Of whole and real only the one that fits the result type is compared; the other is filled
    // with 0.
    struct Case {
        void (*a)(SQLValueStore &);
        void (*b)(SQLValueStore &);
        SQLType type;
        long long whole;
        double real;
    };
    // INT_MAX + 1 must give INT_MIN, and LLONG_MAX + 1 must give LLONG_MIN. Signed overflow is
    // undefined in C++, so a plain signed addition could not promise this. Mixed pairs appear in
    // both orders, because the result type must not depend on which side holds the date, timestamp
    // or real: 1000 + 5 days and 5 days + 1000 are both the date 1005.
    const Case cases[] = {
        {[](SQLValueStore &v) { v.SetInteger(INT_MAX); }, [](SQLValueStore &v) { v.SetInteger(1); }, JSQL_INTEGER,
         INT_MIN, 0},
        {[](SQLValueStore &v) { v.SetInteger(2); }, [](SQLValueStore &v) { v.SetReal(0.5); }, JSQL_REAL, 0, 2.5},
        {[](SQLValueStore &v) { v.SetReal(1.5); }, [](SQLValueStore &v) { v.SetInteger(2); }, JSQL_REAL, 0, 3.5},
        {[](SQLValueStore &v) { v.SetDate(1000); }, [](SQLValueStore &v) { v.SetIntervalDays(5); }, JSQL_DATE, 1005, 0},
        {[](SQLValueStore &v) { v.SetIntervalDays(5); }, [](SQLValueStore &v) { v.SetDate(1000); }, JSQL_DATE, 1005, 0},
        {[](SQLValueStore &v) { v.SetIntervalDays(2); }, [](SQLValueStore &v) { v.SetIntervalDays(-5); },
         JSQL_INTERVAL_DAYS, -3, 0},
        {[](SQLValueStore &v) { v.SetTimestamp(LLONG_MAX); }, [](SQLValueStore &v) { v.SetIntervalSeconds(1); },
         JSQL_TIMESTAMP, LLONG_MIN, 0},
        {[](SQLValueStore &v) { v.SetIntervalSeconds(10); }, [](SQLValueStore &v) { v.SetTimestamp(90); },
         JSQL_TIMESTAMP, 100, 0},
        {[](SQLValueStore &v) { v.SetIntervalSeconds(10); }, [](SQLValueStore &v) { v.SetIntervalSeconds(5); },
         JSQL_INTERVAL_SECONDS, 15, 0},
    };
    for (const auto &c : cases) {
        SQLValueStore a, b, result;
        c.a(a);
        c.b(b);
        result.Add(&a, &b);
        ASSERT_EQ(result.type, c.type);
        // Each type keeps its number in its own member: reals in r, timestamps and second
        // intervals in l, and integers, dates and day intervals in i. Reading another member would
        // not give the sum.
        if (c.type == JSQL_REAL)
            EXPECT_EQ(result.value.r, c.real);
        else if (c.type == JSQL_TIMESTAMP || c.type == JSQL_INTERVAL_SECONDS)
            EXPECT_EQ(result.value.l, c.whole);
        else
            EXPECT_EQ(result.value.i, c.whole);
    }
    SQLValueStore a, nullB, result;
    a.SetInteger(1);
    nullB.SetInteger(1);
    nullB.SetNull();
    result.Add(&a, &nullB);
    EXPECT_TRUE(result.IsNull());
}

// Type 8 is the date on the right. An integer is accepted as left operand, so the message names
// the operand that does not go with it.
TEST(SQLValueStoreDeathTest, AddOfAnUnexpectedPairStops) {
    SQLValueStore a, b, result;
    a.SetInteger(1);
    b.SetDate(1);
    EXPECT_DEATH(result.Add(&a, &b), "Unexpected type 8");
}

TEST(SQLValueStore, CompareMatrix) {
    struct Case {
        const char *what;
        void (*a)(SQLValueStore &);
        void (*b)(SQLValueStore &);
        SQLTruthValue results[6];  // = <> < > <= >=
    };
    constexpr SQLTruthValue F = TV_FALSE, T = TV_TRUE, U = TV_UNKNOWN;
    // Strings compare as if the shorter one were filled up with blanks. "ab" therefore equals "ab
    // ", and "a\x01" is below "a" because 0x01 meets a blank, 0x20. RAW values are not padded: a
    // prefix is smaller than the longer value, and bytes count as unsigned, so 0xFF is above 0x01.
    const Case cases[] = {
        {"padded strings",
         [](SQLValueStore &v) { setString(v, "ab"); },
         [](SQLValueStore &v) { setString(v, "ab  "); },
         {T, F, F, F, T, T}},
        {"strings",
         [](SQLValueStore &v) { setString(v, "ab"); },
         [](SQLValueStore &v) { setString(v, "b"); },
         {F, T, T, F, T, F}},
        {"control below blank",
         [](SQLValueStore &v) { setString(v, "a\x01"); },
         [](SQLValueStore &v) { setString(v, "a"); },
         {F, T, T, F, T, F}},
        {"raw prefix",
         [](SQLValueStore &v) { v.SetRaw(u("\x01\x02"), 2); },
         [](SQLValueStore &v) { v.SetRaw(u("\x01\x02\x03"), 3); },
         {F, T, T, F, T, F}},
        {"raw unsigned",
         [](SQLValueStore &v) { v.SetRaw(u("\xFF"), 1); },
         [](SQLValueStore &v) { v.SetRaw(u("\x01\x00"), 2); },
         {F, T, F, T, F, T}},
        {"blob",
         [](SQLValueStore &v) { v.SetBlob(u("ab"), 2); },
         [](SQLValueStore &v) { v.SetBlob(u("ab"), 2); },
         {T, F, F, F, T, T}},
        {"int real",
         [](SQLValueStore &v) { v.SetInteger(3); },
         [](SQLValueStore &v) { v.SetReal(3.0); },
         {T, F, F, F, T, T}},
        {"real int",
         [](SQLValueStore &v) { v.SetReal(2.5); },
         [](SQLValueStore &v) { v.SetInteger(3); },
         {F, T, T, F, T, F}},
        {"negative ints",
         [](SQLValueStore &v) { v.SetInteger(-5); },
         [](SQLValueStore &v) { v.SetInteger(3); },
         {F, T, T, F, T, F}},
        {"dates", [](SQLValueStore &v) { v.SetDate(10); }, [](SQLValueStore &v) { v.SetDate(9); }, {F, T, F, T, F, T}},
        {"timestamps",
         [](SQLValueStore &v) { v.SetTimestamp(1LL << 40); },
         [](SQLValueStore &v) { v.SetTimestamp(1); },
         {F, T, F, T, F, T}},
        {"null",
         [](SQLValueStore &v) { v.SetInteger(1); },
         [](SQLValueStore &v) {
             v.SetInteger(1);
             v.SetNull();
         },
         {U, U, U, U, U, U}},
    };
    for (const auto &c : cases) {
        SQLValueStore a, b;
        c.a(a);
        c.b(b);
        // The index serves as the operator too, so the columns of the table must keep the order of
        // the SQLCompOperator values 0 to 5.
        for (int op = 0; op < 6; ++op)
            EXPECT_EQ(SQLValueStore::Compare(&a, &b, static_cast<SQLCompOperator>(op)), c.results[op])
                << c.what << " op " << op;
    }
}

// Under the IEEE rules a NaN is not even equal to itself, so the built-in operators would give
// FALSE for "nan nan" with =. Compare needs its own treatment to place NaN at the top of the
// order, above infinity as well and regardless of its sign.
TEST(SQLValueStore, NaNEqualsNaNAndIsAboveEveryNumber) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *what;
        double a;
        bool aIsInteger;
        double b;
        SQLTruthValue results[6];  // = <> < > <= >=
    };
    constexpr SQLTruthValue F = TV_FALSE, T = TV_TRUE;
    const Case cases[] = {
        {"nan nan", nan, false, nan, {T, F, F, F, T, T}},  {"nan one", nan, false, 1.0, {F, T, F, T, F, T}},
        {"one nan", 1.0, false, nan, {F, T, T, F, T, F}},  {"nan infinity", nan, false, inf, {F, T, F, T, F, T}},
        {"integer nan", 7, true, nan, {F, T, T, F, T, F}}, {"negative nan", -nan, false, nan, {T, F, F, F, T, T}},
    };
    for (const Case &c : cases) {
        SQLValueStore a, b;
        // The integer case makes sure that the NaN rule also holds when the other side is
        // converted to a real first.
        if (c.aIsInteger)
            a.SetInteger(static_cast<int>(c.a));
        else
            a.SetReal(c.a);
        b.SetReal(c.b);
        for (int op = 0; op < 6; ++op)
            EXPECT_EQ(SQLValueStore::Compare(&a, &b, static_cast<SQLCompOperator>(op)), c.results[op])
                << c.what << " op " << op;
    }
    SQLValueStore x, y;
    x.SetReal(nan);
    y.SetReal(nan);
    EXPECT_TRUE(x.IsIdentical(&y));  // DISTINCT and grouping keep one NaN
}

TEST(SQLValueStore, CompareArrays) {
    struct Case {
        std::initializer_list<int> a;
        int aNull;
        std::initializer_list<int> b;
        SQLTruthValue equal;
        SQLTruthValue notEqual;
    };
    // Elements are compared from the front. With {1, null, 3} against {1, 2, 3} the first pair is
    // equal and the null makes the answer UNKNOWN, while against {9, 2, 3} the first pair already
    // settles it as FALSE. Arrays of different length are unequal, and two without elements are
    // equal.
    const Case cases[] = {
        {{1, 2, 3}, -1, {1, 2, 3}, TV_TRUE, TV_FALSE},
        {{1, 2, 3}, -1, {1, 9, 3}, TV_FALSE, TV_TRUE},
        {{1, 2, 3}, 1, {1, 2, 3}, TV_UNKNOWN, TV_UNKNOWN},
        {{1, 2, 3}, 1, {9, 2, 3}, TV_FALSE, TV_TRUE},  // FALSE before the null element decides
        {{1, 2}, -1, {1, 2, 3}, TV_FALSE, TV_TRUE},
        {{}, -1, {}, TV_TRUE, TV_FALSE},
    };
    for (const auto &c : cases) {
        SQLValueStore a, b;
        setArray(a, c.a, c.aNull);
        setArray(b, c.b);
        EXPECT_EQ(SQLValueStore::Compare(&a, &b, SQL_COMP_EQ), c.equal);
        // The opposite of the equality result, except that UNKNOWN stays UNKNOWN.
        EXPECT_EQ(SQLValueStore::Compare(&a, &b, SQL_COMP_NE), c.notEqual);
    }
}

TEST(SQLValueStoreDeathTest, CompareOfUnexpectedTypesStops) {
    SQLValueStore a, b;
    a.SetInteger(1);
    b.SetDate(1);
    EXPECT_DEATH(SQLValueStore::Compare(&a, &b, SQL_COMP_EQ), "Unexpected types 1 and 8");
    // Multi-language strings cannot be compared this way at all, not even two with the same
    // language and text. IsIdentical does accept them.
    a.SetMLString(u("en   "), u("x"), 1);
    b.SetMLString(u("en   "), u("x"), 1);
    EXPECT_DEATH(SQLValueStore::Compare(&a, &b, SQL_COMP_EQ), "Unexpected type 512");
    a.SetInteger(1);
    b.SetInteger(1);
    // The operators run from 0 to 5, so 6 is the first value outside the range.
    EXPECT_DEATH(SQLValueStore::Compare(&a, &b, static_cast<SQLCompOperator>(6)), "Unexpected compOper 6");
}

// Unlike Compare, this gives a plain yes or no: two nulls are identical even if one was an integer
// and the other a string. Trailing blanks do not matter, but the language code does.
TEST(SQLValueStore, IsIdentical) {
    SQLValueStore a, b;
    a.SetInteger(1);
    a.SetNull();
    b.SetString(u("x"), 1);
    b.SetNull();
    EXPECT_TRUE(a.IsIdentical(&b));
    // Setting a value also clears the null flag of b, so this compares a null with a real value.
    b.SetString(u("x"), 1);
    EXPECT_FALSE(a.IsIdentical(&b));
    a.SetMLString(u("en   "), u("ab"), 2);
    b.SetMLString(u("en   "), u("ab  "), 4);
    EXPECT_TRUE(a.IsIdentical(&b));
    b.SetMLString(u("de   "), u("ab"), 2);
    EXPECT_FALSE(a.IsIdentical(&b));
    a.SetDimension(0);
    b.SetDimension(0);
    EXPECT_TRUE(a.IsIdentical(&b));
}

TEST(SQLValueStore, ConvertFromNative) {
    SQLValueStore v;
    // The last argument limits the length of the result. Five bytes go into three because the two
    // left over are blanks; in the next call there is room, so the blank is kept.
    v.SetStringConvertFromNative(u("abc  "), 5, 3);
    EXPECT_EQ(textOf(v), "abc");
    v.SetStringConvertFromNative(u("ab "), 3, 10);
    EXPECT_EQ(textOf(v), "ab ");
    try {
        // The fourth character is not a blank and may not be dropped silently, so the call throws.
        // FAIL() is reached only if it does not.
        v.SetStringConvertFromNative(u("abcd"), 4, 3);
        FAIL();
    } catch (const SQLException &e) {
        EXPECT_STREQ(e.GetSQLState(), "22001");
        EXPECT_EQ(e.GetKFXError(), 205);
        EXPECT_STREQ(e.GetMessageText()->GetString(), "Conversion to UXS failed; Buffer overflow");
    }
}

TEST(SQLValueStore, ConvertFromBigEndianUtf16StopsAtNul) {
    SQLValueStore v;
    const unsigned char utf16[] = {0, 'h', 0, 'i', 0, 0, 0, 'x'};
    // The eight bytes are four units with the high byte first. The third is zero and ends the
    // text, so 'x' is ignored and the returned length is 2, not 4.
    EXPECT_EQ(v.SetStringConvertFromUnicode(utf16, 8), 2u);
    EXPECT_EQ(textOf(v), "hi");
    EXPECT_EQ(v.type, JSQL_STRING);
}

TEST(SQLValueStore, FailedConversionLeavesAnEmptyTerminatedText) {
    // U+1F600 has no UXS form in a classic installation; the new buffer is larger than the old.
    std::string utf16;
    for (int i = 0; i < 20; ++i) utf16 += "\xD8\x3D\xDE\x00";
    SQLValueStore v;
    setString(v, "abc");
    EXPECT_THROW(v.SetStringConvertFromUnicode(u(utf16.c_str()), static_cast<unsigned>(utf16.size())), SQLException);
    EXPECT_EQ(v.type, JSQL_STRING);
    EXPECT_EQ(v.Length(), 0u);
    // The length alone is not enough: Bytes() must still point to a readable terminator after the
    // failure, for callers that treat the text as a C string.
    EXPECT_EQ(v.Bytes()[0], '\0');
    // Gives the store a text again, so that the length of 0 checked below comes from the second
    // failure and is not left over from the first.
    setString(v, "ab ");
    EXPECT_THROW(v.SetStringConvertFromNative(u("abcdefgh"), 8, 3), SQLException);
    EXPECT_EQ(v.Length(), 0u);
    EXPECT_EQ(v.Bytes()[0], '\0');
}

TEST(SQLValueStore, TraceForms) {
    struct Case {
        void (*set)(SQLValueStore &);
        const char *text;
    };
    // Dates count days with 0001/01/01 as day 1, so 0 is invalid; timestamps count seconds from
    // the start of 1970, so 86399 is the last second of the first day and -5 is invalid.
    // Unprintable bytes in texts and BLOBs appear as \x and two hex digits, while RAW is written
    // in hex throughout. The number in Str(2) counts the bytes before this escaping.
    const Case cases[] = {
        {[](SQLValueStore &) {}, "<Undefined>"},
        {[](SQLValueStore &v) { v.SetInteger(-4); }, "Int:-4"},
        {[](SQLValueStore &v) { v.SetReal(1.25); }, "Real:1.250000"},
        {[](SQLValueStore &v) { v.SetDate(1); }, "Date:1<0001/01/01>"},
        {[](SQLValueStore &v) { v.SetDate(738885); }, "Date:738885<2023/12/31>"},
        {[](SQLValueStore &v) { v.SetDate(0); }, "Date:0<Invalid>"},
        {[](SQLValueStore &v) { v.SetTimestamp(86399); }, "Time:86399<1970/01/01 23:59:59>"},
        {[](SQLValueStore &v) { v.SetTimestamp(-5); }, "Time:-5<Invalid>"},
        {[](SQLValueStore &v) { v.SetIntervalDays(3); }, "IntDays:3"},
        {[](SQLValueStore &v) { v.SetIntervalSeconds(5000000000LL); }, "IntSecs:5000000000"},
        {[](SQLValueStore &v) { v.SetString(u("a\x01"), 2); }, "Str(2):'a\\x01'"},
        {[](SQLValueStore &v) { v.SetMLString(u("en   "), u("hi"), 2); }, "MLStr(2):[en   ]'hi'"},
        {[](SQLValueStore &v) { v.SetRaw(u("\x0A\xFF"), 2); }, "Raw:0AFF"},
        {[](SQLValueStore &v) { v.SetBlob(u("b\n"), 2); }, "Blob:b\\x0A"},
        {[](SQLValueStore &v) {
             setArray(v, {7, 8}, 1);
         },
         "Arr:[0:Int:7,1:NULL]"},
        {[](SQLValueStore &v) {
             v.SetInteger(1);
             v.SetNull();
         },
         "NULL"},
    };
    for (const auto &c : cases) {
        SQLValueStore v;
        c.set(v);
        EXPECT_EQ(logged(v), c.text);
    }
}

// Relies on the trace flags being off by default, and on logged() having reset them if it ran
// earlier in the same process.
TEST(SQLValueStore, NothingIsTracedWithoutFlags) {
    SQLValueStore v;
    v.SetInteger(1);
    testing::internal::CaptureStderr();
    v.Log();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(SQLValueStore, DimensionReusesItsElements) {
    SQLValueStore v;
    v.SetInteger(1);
    v.SetNull();
    v.SetDimension(1);  // the flag is left alone, but an array is never null as a whole
    // Code that needs to know whether a store is null has to ask IsNull() and not read the flag,
    // as the two differ for arrays.
    EXPECT_EQ(v.null, 1);
    EXPECT_FALSE(v.IsNull());
    v.SetDimension(4);
    SQLValueStore *elements = v.elements;
    v.SetDimension(2);
    // Going from 4 to 2 elements changes only the count; the four allocated elements stay for
    // later use. Asking for 5 exceeds them, and the new allocation is exactly 5.
    EXPECT_EQ(v.elements, elements);
    EXPECT_EQ(v.ElementCount(), 2);
    v.SetDimension(5);
    EXPECT_EQ(v.ElementCount(), 5);
    EXPECT_EQ(v.value.array.allocated, 5);
}

// An expression evaluated into the same stores row after row allocates nothing once the
// stores have held their largest values.
TEST(SQLValueStore, RowAfterRowAllocatesNothingOnceWarm) {
    SQLValueStore text, number, real, copy, cast, joined, sum, raw;
    // Each store keeps its kind of value from row to row, which is what lets it keep its buffer.
    // The result compares a text joined with itself to the single text, as in "value-3value-3"
    // against "value-3", so it is greater in every row.
    auto evaluate = [&](int row) {
        const std::string value = "value-" + std::to_string(row % 10);  // short: no allocation of its own
        setString(text, value);
        number.SetInteger(row);
        real.SetReal(row * 0.5);
        copy.Copy(&text);
        cast.CopyAndCast(&number, JSQL_REAL);
        joined.Concatenate(&copy, &text);
        sum.Add(&number, &number);
        // The length runs through 0 to 3, so the RAW value shrinks and grows again within the
        // buffer that row 3 has made large enough.
        raw.SetRaw(u("\x01\x02\x03"), static_cast<unsigned>(row % 4));
        return SQLValueStore::Compare(&joined, &text, SQL_COMP_GT);
    };
    for (int row = 0; row < 10; ++row) evaluate(row);  // every store reaches its largest value
    const std::size_t before = zamo_test::AllocationCount();
    // The expectation sits inside the counted range. That works because a passing one allocates
    // nothing, whereas a failing one builds a message and can raise the count as well.
    for (int row = 10; row < 1000; ++row) EXPECT_EQ(evaluate(row), TV_TRUE);
    EXPECT_EQ(zamo_test::AllocationCount(), before);
}
