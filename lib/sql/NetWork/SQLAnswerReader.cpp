// The checks of driver answers: item types and bounds.
#include "sql/NetWork/SQLAnswerReader.h"

#include "sql/Exception/SQLExEngineCondition.h"

namespace {

const char *typeName(int type) {
    static const char *const names[] = {"SQLNWTbs1",    "SQLNWTbs2",    "SQLNWTbs4",  "SQLNWTbs8",
                                        "SQLNWTdouble", "SQLNWTmemory", "SQLNWTtoken"};
    return type >= SQLNWTbs1 && type <= SQLNWTtoken ? names[type - 1] : nullptr;
}

}  // namespace

SQLAnswerReader::SQLAnswerReader(const SQLTokenString &ts, int end, const char *what)
    : ts(ts), end(end < ts.Length() ? end : ts.Length()), what(what) {}

void SQLAnswerReader::Fail(const std::string &fault) const {
    std::string text = std::string(what) + ": " + fault + " at offset " + std::to_string(ts.GetReadOffset());
    throw SQLExUnknownNetWorkToken(SQLString(text.c_str(), static_cast<unsigned>(text.size())));
}

void SQLAnswerReader::expect(SQLNWTokenType type, int valueSize, const char *field) {
    int offset = ts.GetReadOffset();
    if (offset >= end) Fail(std::string("missing ") + field);
    int found = ts.TypeCurrent();
    if (found != type) {
        const char *name = typeName(found);
        Fail(std::string(field) + " is " + (name ? name : "item type " + std::to_string(found)) + ", not " +
             typeName(type));
    }
    if (valueSize > end - offset - 1) Fail(std::string(field) + " cut off");
}

SQLNWToken SQLAnswerReader::Token(const char *field) {
    expect(SQLNWTtoken, 2, field);
    return ts.GetToken();
}

short SQLAnswerReader::Bs2(const char *field) {
    expect(SQLNWTbs2, 2, field);
    return ts.GetBs2();
}

int SQLAnswerReader::Bs4(const char *field) {
    expect(SQLNWTbs4, 4, field);
    return ts.GetBs4();
}

int SQLAnswerReader::Count(const char *field) {
    int value = Bs4(field);
    if (value < 0) Fail(std::string(field) + " " + std::to_string(value) + " is negative");
    return value;
}

long long SQLAnswerReader::Bs8(const char *field) {
    expect(SQLNWTbs8, 8, field);
    return ts.GetBs8();
}

double SQLAnswerReader::Double(const char *field) {
    expect(SQLNWTdouble, 8, field);
    return ts.GetDouble();
}

void SQLAnswerReader::Memory(const char *field, const char *&bytes, unsigned short &length) {
    expect(SQLNWTmemory, 2, field);
    const char *all;
    int total;
    ts.GetString(all, total);
    int offset = ts.GetReadOffset();
    int len = (static_cast<unsigned char>(all[offset + 1]) << 8) | static_cast<unsigned char>(all[offset + 2]);
    if (len > end - offset - 3) Fail(std::string(field) + " of " + std::to_string(len) + " bytes cut off");
    ts.GetMemory(bytes, length);
}
