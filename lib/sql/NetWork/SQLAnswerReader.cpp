// The checks of driver answers: item types and bounds.
#include "sql/NetWork/SQLAnswerReader.h"

#include "sql/Exception/SQLExEngineCondition.h"

namespace {

// Words the faults found by the reader's inline checks and throws them with the packet's name and
// the read offset. The checks report only that an item does not fit, so misfit looks at the same
// offset again to find out why.
const char *typeName(int type) {
    static const char *const names[] = {"SQLNWTbs1",    "SQLNWTbs2",    "SQLNWTbs4",  "SQLNWTbs8",
                                        "SQLNWTdouble", "SQLNWTmemory", "SQLNWTtoken"};
    return type >= SQLNWTbs1 && type <= SQLNWTtoken ? names[type - 1] : nullptr;
}

}  // namespace

void SQLAnswerReader::Fail(const std::string &fault) const {
    std::string text = std::string(what) + ": " + fault + " at offset " + std::to_string(ts.GetReadOffset());
    throw SQLExUnknownNetWorkToken(SQLString(text.c_str(), static_cast<unsigned>(text.size())));
}

void SQLAnswerReader::misfit(SQLNWTokenType type, const char *field) const {
    int offset = ts.GetReadOffset();
    // The end is tested first, so that no type byte is read beyond the packet; once the type
    // matches too, only a value running past the end remains.
    if (offset >= end) Fail(std::string("missing ") + field);
    int found = ts.TypeCurrent();
    if (found != type) {
        const char *name = typeName(found);
        Fail(std::string(field) + " is " + (name ? name : "item type " + std::to_string(found)) + ", not " +
             typeName(type));
    }
    Fail(std::string(field) + " cut off");
}

void SQLAnswerReader::memoryCutOff(const char *field, int length) const {
    Fail(std::string(field) + " of " + std::to_string(length) + " bytes cut off");
}

int SQLAnswerReader::Count(const char *field) {
    int value = Bs4(field);
    // Bs4 has already moved on, so the reported offset lies just after the value.
    if (value < 0) Fail(std::string(field) + " " + std::to_string(value) + " is negative");
    return value;
}
