// SQLLogger: indentation, the Log overloads and the stream operators.
#include "sql/Logger/SQLLogger.h"

#include <cinttypes>
#include <cstdint>

#include "sql/Common/SQLEnumNames.h"
#include "sql/Common/SQLTextHelpers.h"
#include "sql/Logger/SQLLogOutput.h"
#include "sql/Type/SQLColumnDescriptor.h"

// Turns values of the engine's types into trace text, indented at the start of a line, and passes
// it to SQL_log. The stream operators for values hand over to the virtual Log overloads of the
// current instance, while manipulators change the logger they are given. Log does not test the
// flag mask, so callers ask LogFlagIsSet themselves.
SQLLogger *SQLLogger::_instance = nullptr;

SQLLogger::SQLLogger() {
    InitLogFlags();
    if (logFlags != 0 && !SQL_log_is_open()) SQL_init_logging();
}

SQLLogger *SQLLogger::created() {
    _instance = new SQLLogger;
    return _instance;
}

// After a null pointer the next Instance() call creates a new logger.
void SQLLogger::SetInstance(SQLLogger *logger) { _instance = logger; }

// The mask is replaced, not added to, and changes to the resources have no effect on a logger
// until this runs again.
void SQLLogger::InitLogFlags() { logFlags = static_cast<int>(SQL_get_log_flags()); }

void SQLLogger::IncIndent() { ++indent; }
void SQLLogger::DecIndent() {
    // Stopping at zero matters because a negative width would make "%*s" pad with blanks again.
    if (indent > 0) --indent;
}
void SQLLogger::ResetIndent() { indent = 0; }

void SQLLogger::LogEOL() {
    Log(SQLString("\n"));
    // Set after the newline is written, since Log clears it; an empty line therefore still gets
    // its indentation blanks.
    atLineStart = 1;
}

void SQLLogger::writeIndentation() {
    if (atLineStart) {
        // An empty string padded to the width gives the blanks: level 2 prints six. A new logger
        // has atLineStart 0, so its first line starts without any.
        SQL_log("%*s", 3 * indent, "");
        atLineStart = 0;
    }
}

void SQLLogger::Log(const SQLString &text) {
    writeIndentation();
    // The text is passed as an argument, not as the format, so a percent sign in it is printed as
    // it is.
    SQL_log("%s", text.GetString());
}

void SQLLogger::Log(const SQLColumnDescriptor &descriptor) {
    writeIndentation();
    descriptor.Log();
}

void SQLLogger::Log(int value) {
    writeIndentation();
    SQL_log("%d", value);
}

void SQLLogger::Log(unsigned int value) {
    writeIndentation();
    SQL_log("%u", value);
}

void SQLLogger::Log(long value) {
    writeIndentation();
    SQL_log("%ld", value);
}

void SQLLogger::Log(double value) {
    writeIndentation();
    SQL_log("%lf", value);
}

void SQLLogger::Log(long long value) {
    writeIndentation();
    // The nested Log finds atLineStart already cleared and adds no second indentation.
    Log(bs8_to_ascii(value));
}

void SQLLogger::Log(Bool value) {
    writeIndentation();
    Log(SQLString(value ? "True" : "False"));
}

void SQLLogger::Log(SQLTruthValue value) {
    writeIndentation();
    Log(SQLString(SQLGetTruthValueName(value)));
}

void SQLLogger::Log(const void *pointer) {
    writeIndentation();
    SQL_log("%" PRIxPTR, reinterpret_cast<uintptr_t>(pointer));
}

namespace {
template <class T>
SQLLogger &logThroughInstance(SQLLogger &logger, const T &value) {
    // The call is virtual, so a derived logger set as the instance receives the value, with the
    // instance's own indentation.
    SQLLogger::Instance()->Log(value);
    return logger;
}

const char *typeEnumeratorName(SQLType type) {
    switch (type) {
        case JSQL_UNDEFINED:
            return "JSQL_UNDEFINED";
        case JSQL_INTEGER:
            return "JSQL_INTEGER";
        case JSQL_STRING:
            return "JSQL_STRING";
        case JSQL_REAL:
            return "JSQL_REAL";
        case JSQL_DATE:
            return "JSQL_DATE";
        case JSQL_TIMESTAMP:
            return "JSQL_TIMESTAMP";
        case JSQL_INTERVAL_DAYS:
            return "JSQL_INTERVAL_DAYS";
        case JSQL_INTERVAL_SECONDS:
            return "JSQL_INTERVAL_SECONDS";
        case JSQL_ARRAY:
            return "JSQL_ARRAY";
        case JSQL_RAW:
            return "JSQL_RAW";
        case JSQL_ML_STRING:
            return "JSQL_ML_STRING";
        case JSQL_BLOB:
            return "JSQL_BLOB";
    }
    // Reached for a number that has no enumerator; the null tells the caller to print the number
    // instead.
    return nullptr;
}
}  // namespace

SQLLogger &operator<<(SQLLogger &logger, SQLString text) { return logThroughInstance(logger, text); }
// Without the conversion to SQLString a char pointer would choose the const void * overload and
// print an address.
SQLLogger &operator<<(SQLLogger &logger, const char *text) { return logThroughInstance(logger, SQLString(text)); }
SQLLogger &operator<<(SQLLogger &logger, SQLColumnDescriptor descriptor) {
    return logThroughInstance(logger, descriptor);
}
SQLLogger &operator<<(SQLLogger &logger, int value) { return logThroughInstance(logger, value); }
SQLLogger &operator<<(SQLLogger &logger, unsigned int value) { return logThroughInstance(logger, value); }
SQLLogger &operator<<(SQLLogger &logger, long value) { return logThroughInstance(logger, value); }
SQLLogger &operator<<(SQLLogger &logger, double value) { return logThroughInstance(logger, value); }
SQLLogger &operator<<(SQLLogger &logger, long long value) { return logThroughInstance(logger, value); }
SQLLogger &operator<<(SQLLogger &logger, Bool value) { return logThroughInstance(logger, value); }
SQLLogger &operator<<(SQLLogger &logger, SQLTruthValue value) { return logThroughInstance(logger, value); }
SQLLogger &operator<<(SQLLogger &logger, const void *pointer) { return logThroughInstance(logger, pointer); }

SQLLogger &operator<<(SQLLogger &logger, SQLType type) {
    if (const char *name = typeEnumeratorName(type)) return logger << name;
    // The cast to int selects the number operator; passing type itself would call this operator
    // again without end.
    return logger << "Unknown type " << static_cast<int>(type);
}

SQLLogger &incind(SQLLogger &logger) {
    logger.IncIndent();
    return logger;
}
SQLLogger &decind(SQLLogger &logger) {
    logger.DecIndent();
    return logger;
}
SQLLogger &resetind(SQLLogger &logger) {
    logger.ResetIndent();
    return logger;
}
SQLLogger &endl(SQLLogger &logger) {
    logger.LogEOL();
    return logger;
}
SQLLogger &operator<<(SQLLogger &logger, SQLLogger &(*manipulator)(SQLLogger &)) { return manipulator(logger); }

extern "C" void setSQLLogger(SQLLogger *logger) { SQLLogger::SetInstance(logger); }

extern "C" int SQLLoggerInitLogFlags() {
    // Only the current instance is refreshed, and it is created here if there is none; other
    // loggers keep their masks.
    SQLLogger::Instance()->InitLogFlags();
    return 0;
}
