// The process-wide trace logger of the SQL engine: a flag mask, indentation of three
// blanks per level and stream operators; the text goes to standard error.
#pragma once

#include "sql/Common/SQLString.h"
#include "sql/include/SQLBasicTypes.h"

class SQLColumnDescriptor;

enum SQLLogOutputFormat : int { SQL_LOG_OUTPUT_TEXT = 1 };

class SQLLogger {
public:
    // A flag is set when it shares at least one bit with the mask.
    static constexpr int Always = -1;
    struct Tree {
        static constexpr int Vt = 0x1;
        static constexpr int Rs = 0x102;
        static constexpr int RsCD = 0x100;
    };
    struct Eval {
        static constexpr int Rs = 0x4;
        static constexpr int Sc = 0x8;
        static constexpr int Pred = 0x10;
        static constexpr int Expr = 0x20;
    };
    struct Optim {
        static constexpr int SimplifyTree = 0x1000;
    };
    static constexpr int StmtCacheStats = 0x40;
    static constexpr int CommunicationPackets = 0x80;
    static constexpr int Interface = 0xC00;
    static constexpr int InterfaceDetailed = 0x800;

    SQLLogger();
    SQLLogger(const SQLLogger &) = delete;
    SQLLogger &operator=(const SQLLogger &) = delete;
    virtual ~SQLLogger() = default;

    // The instance, created on first use; never deleted.
    static SQLLogger *Instance() { return _instance ? _instance : created(); }
    // Replaces the instance; the previous one is not deleted.
    static void SetInstance(SQLLogger *logger);
    static SQLLogger *_instance;

    void InitLogFlags();
    Bool LogFlagIsSet(long flag) const { return (logFlags & flag) != 0; }
    SQLLogOutputFormat OutputFormat() const { return outputFormat; }
    int Indent() const { return indent; }

    virtual void IncIndent();
    virtual void DecIndent();
    virtual void ResetIndent();
    virtual void LogEOL();
    virtual void Log(const SQLString &text);
    virtual void Log(const SQLColumnDescriptor &descriptor);
    virtual void Log(int value);
    virtual void Log(unsigned int value);
    virtual void Log(long value);
    virtual void Log(double value);
    virtual void Log(long long value);
    virtual void Log(Bool value);
    virtual void Log(SQLTruthValue value);
    virtual void Log(const void *pointer);

private:
    static SQLLogger *created();
    void writeIndentation();

    int logFlags = 0;
    SQLLogOutputFormat outputFormat = SQL_LOG_OUTPUT_TEXT;
    int indent = 0;
    int atLineStart = 0;
};

// Value operators write through the current instance and return the logger passed.
SQLLogger &operator<<(SQLLogger &logger, SQLString text);
SQLLogger &operator<<(SQLLogger &logger, const char *text);
SQLLogger &operator<<(SQLLogger &logger, SQLColumnDescriptor descriptor);
SQLLogger &operator<<(SQLLogger &logger, int value);
SQLLogger &operator<<(SQLLogger &logger, unsigned int value);
SQLLogger &operator<<(SQLLogger &logger, long value);
SQLLogger &operator<<(SQLLogger &logger, double value);
SQLLogger &operator<<(SQLLogger &logger, long long value);
SQLLogger &operator<<(SQLLogger &logger, Bool value);
SQLLogger &operator<<(SQLLogger &logger, SQLTruthValue value);
SQLLogger &operator<<(SQLLogger &logger, const void *pointer);
SQLLogger &operator<<(SQLLogger &logger, SQLType type);

// Manipulators act on the logger passed, not on the instance.
SQLLogger &incind(SQLLogger &logger);
SQLLogger &decind(SQLLogger &logger);
SQLLogger &resetind(SQLLogger &logger);
SQLLogger &endl(SQLLogger &logger);
SQLLogger &operator<<(SQLLogger &logger, SQLLogger &(*manipulator)(SQLLogger &));

// Looked up by name in an in-process driver library, which then traces through this logger.
extern "C" void setSQLLogger(SQLLogger *logger);
// Called by the database client at log-on, once the trace resources are read.
extern "C" int SQLLoggerInitLogFlags();
