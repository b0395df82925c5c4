// What a fetch translated for a library's query processor binds before every execution:
// statement parameters, columns of enclosing queries and the positions of substrings.
#pragma once

#include "sql/RowSource/RSQDBFetch/SQLQPSStructures.h"
#include "sql/Templates/Instances/SQLListInstances.h"

class SQLParameter;
class SQLRSPrepareContext;
class SQLValueStore;

class SQLParam2QPSBind {
public:
    const SQLParameter *parameter;
    _qps_bind *bind;
    _qp_operand *value;
};

class SQLOuterCRef2QPSBind {
public:
    int level;  // negative
    int column;
    _qps_bind *bind;
    _qp_operand *value;
    const SQLValueStore *store = nullptr;  // from Prepare
};

class SQLSubstrParams2QPSBinds {
public:
    RefPtr<SQLRSSCValueExpr> string, start, length;
    _qp_operand *startBind;
    _qp_operand *lengthBind;
    const SQLValueStore *startStore = nullptr;  // from Prepare
    const SQLValueStore *lengthStore = nullptr;
};

class SQLRSFetchParameters {
public:
    SQLRSFetchParameters() = default;
    SQLRSFetchParameters(const SQLRSFetchParameters &) = delete;
    SQLRSFetchParameters &operator=(const SQLRSFetchParameters &) = delete;
    // Frees the records; the structures they point into stay the query's.
    ~SQLRSFetchParameters();

    void AddParamQPSBindPair(const SQLParameter *parameter, _qps_bind *bind);
    void AddOuterCref(int level, int column, _qps_bind *bind);
    void AddSubstrParams2QPSBinds(const RefPtr<SQLRSSCValueExpr> &string, const RefPtr<SQLRSSCValueExpr> &start,
                                  const RefPtr<SQLRSSCValueExpr> &length, _qp_operand *startBind,
                                  _qp_operand *lengthBind);
    void AddQPSTable(_qps_table *table) { tables.Append(table); }

    // Finds the stores of outer columns and substring positions; numbers and names the tables
    // a0..a9, b0, ...
    void Prepare(SQLRSPrepareContext *context);
    // Copies the current values into the binds; a value its bind cannot hold raises
    // SQLExKFXError 205 and writes nothing past a buffer.
    void Bind();
    // True when an outer column lies at or above level.
    Bool IsVariable(int level);
    Bool IsConstant(int level) { return !IsVariable(level); }
    // Forgets the records made from Save on (a translation that was refused).
    struct Mark {
        int params, outers, substrs, tables;
    };
    Mark Save() const;
    void Restore(const Mark &mark);
    // Hands the records of one list to the caller.
    SQLParam2QPSBind *ExtractParamQPSBindPair();
    _qps_table *ExtractQPSTables();
    void Log();

    pSQLParam2QPSBindList params;
    pSQLOuterCRef2QPSBindList outers;
    pQPS_TABLEList tables;
    List<SQLSubstrParams2QPSBinds *> substrs;
};
