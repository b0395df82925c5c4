// One SQL statement as its clients handle it: preparation into the semantic tree, bound
// parameter values, description of parameters and result columns, diagnostics of each call.
#pragma once

#include <concepts>
#include <ctime>
#include <map>

#include "sql/Parameter/SQLParameter.h"
#include "sql/Statement/SQLDiagArea.h"
#include "sql/Statement/SQLStatementData.h"
#include "sql/Statement/SQLStmtRecycler.h"

class SQLStatement {
public:
    // One bound-value slot per statement parameter.
    struct Parameter {
        Parameter() = default;
        Parameter(const Parameter &) = delete;
        Parameter &operator=(const Parameter &) = delete;
        ~Parameter() { delete[] name; }
        SQLParameter *treeParameter = nullptr;
        SQLParameter value;
        char *name = nullptr;
        Bool isBound = false;
    };
    using WhereUsedHandler = void (*)(const char *name, int kind);

    SQLStatement();
    SQLStatement(const SQLStatement &) = delete;
    SQLStatement &operator=(const SQLStatement &) = delete;
    ~SQLStatement();

    // Every call below but GetDiagRec empties the diagnostics first; 0 success, -1 failure
    // with one diagnostic record, the statement unchanged by a refusal. Numbers are 0-based.
    int Prepare(const char *text, unsigned sessionId, int mode);
    int BindNull(int n);
    int BindInteger(int n, int value);
    int BindReal(int n, double value);
    int BindString(int n, const unsigned char *bytes, unsigned length);
    int BindRaw(int n, const unsigned char *bytes, unsigned length);
    int BindDate(int n, int dayNumber);
    int BindTimestamp(int n, long long seconds);
    int NumParameters(int *count);
    int NumResultCols(int *count);
    // name: none for a numbered parameter; both stay owned by the statement.
    int GetParameterDesc(int n, const char **name, SQLType *type);
    int GetColumnDescriptor(int n, const SQLColumnDescriptor **descriptor);
    int GetSelectTarget(int n, const char **name, Bool *derived);
    int GetSelectStarTables(const SQLSelectStarTableList **tables);
    int GetStatementType(SQLStmtType *type);
    int SetBufferSize(int rows);
    int SetTimeOut(int seconds);
    // SQLDiagArea::GetDiagRec of the last call's records: 0, 100 no such record, -1.
    int GetDiagRec(short record, char *state, long *nativeError, char *message, short bufferLength, short *textLength,
                   int *lineNumber);
    unsigned GetOriginalId() const { return data ? data->originalId : 0; }
    void SetWhereUsedHandler(WhereUsedHandler handler) { whereUsedHandler = handler; }
    // Execution: compnr is the execution's company (0 to 999); rows receives the rows the
    // execution touched. 0, 100 (a statement without result touched no row), -1.
    int Exec(int compnr, int *rows);
    // 0 a row is in the value stores, 100 no more rows, -1.
    int Fetch();
    // 0 when n rows were skipped, 100 when fewer were left.
    int SkipRows(int n, int *skipped);
    // Stops the cursor; a failure of the execution tree reaches the caller as an exception.
    int Break();
    // The store of result column n in the current row, valid while the tree is current.
    int GetValueStoreAddr(int n, const SQLValueStore **store);
    // Records the position Retry resumes from; failures of the tree pass as exceptions.
    int SaveRetryValues();
    int Retry();
    SQLRetryClauseType RetryClauseType() const { return static_cast<SQLRetryClauseType>(retryClauseType); }
    // Tests: the current execution tree.
    const SQLExecTree *GetExecTreeForTest() const { return execTree; }

    // Hard reset to state 1; refused (HY010) in state 1.
    int Close();
    // The soft-close decision of a successful Break: at once, or the break time kept for Sweep.
    void SoftCloseAfterBreak();
    int SoftClose();
    // Re-preparation of a soft-closed statement by Exec: same steps as Prepare, the session
    // pool entry and the bound values kept.
    int SoftPrepare(const char *text, unsigned sessionId, int mode);

    unsigned GetId() const { return id; }
    // The text given to Prepare; null before.
    const char *GetText() const { return text; }
    int GetState() const { return state; }
    int GetPrepareMode() const { return prepareMode; }
    int GetBreakTime() const { return breakTime; }

    // Process-wide settings and pools.
    static void InitStatics();
    // Soft-closes the broken statements idle longer than the delay.
    static void Sweep();
    static void CloseSessionStatements(unsigned sessionId);
    static Bool SessionHasStatements(unsigned sessionId);
    static void DeleteStmtRecycler();
    // Tests: forget the cache capacity and soft-close settings read so far, and set the clock.
    static void ResetStaticsForTest();
    static void SetClock(std::time_t (*clock)(std::time_t *)) { _clock = clock; }

private:
    int doPrepare(const char *text, unsigned session, int mode, Bool userPreparation);
    void takeOrCreateData(const char *text, int mode);
    void parseInto(const char *text, int mode);
    void reset(Bool soft);
    void createParameterArray(List<SQLNamedParameter> *list);
    void createInvalidParameterTypeError(int n, SQLType given);
    // Inside a handler: the exception being handled as one diagnostic record.
    void recordCurrentException(const char *operation = "doPrepare");
    enum ExecForm { NormalExecution = 1, RetryExecution = 2 };
    int execOrRetry(ExecForm form, int *rows);
    int execOrRetryOnce(ExecForm form, int *rows, Bool rebuilt);
    SQLStatementData::ExecTreeId *createExecTreeId(ExecForm form) const;
    int buildExecTree(SQLStatementData::ExecTreeId *key);
    void startExecTree(int *rows, int *result);
    // Hands the current tree (closed when attached) and its key to the prepared form's cache.
    void recycleExecTree();
    Bool checkCursor();
    // The opening of Fetch and Break: trace, start of the action, the refusals.
    Bool openCursorCall(const char *name, int action);
    void traceCacheLine(const char *line) const;
    void actionStart(int action) const;
    void actionEnd(int action) const;
    // Records HY010 unless state is one of allowed (a bit per state); false when refused.
    Bool checkState(int allowedMask, const char *name);
    Bool checkParameter(int n);
    // NumParameters and NumResultCols: value into *count in states 2 and 3.
    int describeCount(const char *name, const char *pointerName, const char *countName, int value, int *count);
    Bool checkSelect(const char *call);
    template <class Bind>
    int bind(int n, const char *name, SQLType given, Bind &&bindValue);
    // A line of the trace when `flag` is traced; a formatted one is made only then.
    void traceEntry(long flag, const char *line) const;
    template <std::invocable Line>
    void traceEntry(long flag, const Line &line) const {
        if (tracing(flag)) traceLine(line());
    }
    bool tracing(long flag) const;
    void traceLine(const SQLString &line) const;
    void tracePreparedText(const char *text) const;
    int traceExit(long flag, const char *name, int result) const;
    void addToStatementPool();
    void removeFromStatementPool();
    static SQLStatementDataKeycharRecycler *statementCache();

    int fetchPosition = 1;
    unsigned id;
    int state = 1;
    int breakTime = -2;
    char *text = nullptr;
    SQLStatementData *data = nullptr;
    Bool cursorOpen = false;
    unsigned sessionId = 0;
    int prepareMode = 0;
    SQLDiagArea diagArea;
    Parameter *parameters = nullptr;
    int numParameters = 0;
    RefPtr<SQLSelectTargetArray> selectTargets;
    RefPtr<SQLSelectStarTableList> selectStarTables;
    SQLParameter *defaultCompnrParameter = nullptr;
    SQLLanguageParameter *dataLanguageParameter = nullptr;
    int numResultCols = 0;
    DynamicArray<SQLParameter *> *compnrParameters = nullptr;
    int bufferSize = -1;
    int timeOut = -1;
    Bool attached = false;
    WhereUsedHandler whereUsedHandler = nullptr;
    int retryPoint = 1;
    SQLExecTree *execTree = nullptr;
    SQLStatementData::ExecTreeId *execTreeId = nullptr;
    SQLRetrySpecList *retrySpecs = nullptr;
    int retryClauseType = 0;
    SQLVTNode *retryFilter = nullptr;

    static unsigned _idCounter;
    static std::map<unsigned, std::map<unsigned, SQLStatement *>> _sessionStatementPools;
    static SQLStatementDataKeycharRecycler *_stmtRecycler;
    static int _stmtCacheCapacity;
    static int _softCloseEnabled;
    static int _softCloseDelay;
    static int _softCloseOnFirstBreak;
    static long _minBreakTime;
    static std::time_t (*_clock)(std::time_t *);
};
