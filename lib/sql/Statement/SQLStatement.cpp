// The statement object: preparation, binding, description, close and reset.
#include "sql/Statement/SQLStatement.h"

#include <cstring>
#include <new>

#include "sql/Abort/SQLAbort.h"
#include "sql/Common/SQLEnumNames.h"
#include "sql/Common/SQLTextHelpers.h"
#include "sql/Exception/SQLExKelo.h"
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/Resource/SQLResource.h"
#include "sql/Statement/SQLActivityLog.h"
#include "sql/Statement/SQLPrepareTree.h"
#include "sql/VTNode/SQLVTWhereUsedMgr.h"
#include "sql/Statement/SQLProcessor.h"

namespace {

// Carries a statement from preparation through binding and description to close, steered by state:
// doPrepare sets 2, reset returns to 1, and the masks here say which states a call accepts.
// Failures of these calls become a record in diagArea and a result of -1. The parsed tree lives in
// data while the statement is prepared; reset hands it, with its text as key, to a cache shared
// between statements, and a later Prepare of the same text and mode takes it out and skips the
// parse.
constexpr int kPreparedStates = 0x1C;  // 2, 3, 4
constexpr int kDescribeStates = 0x0C;  // 2, 3
constexpr int kActionPrepare = 1;
constexpr int kActionClose = 5;

int stateBit(int state) { return 1 << state; }

// Copies the terminator too, hence length + 1. The text must not be null, and the caller frees the
// copy with delete[].
char *copyText(const char *text) {
    std::size_t length = std::strlen(text);
    char *copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

SQLString number(long long value) { return bs8_to_ascii(value); }

}  // namespace

bool SQLStatement::tracing(long flag) const { return SQLLogger::Instance()->LogFlagIsSet(flag); }

void SQLStatement::traceLine(const SQLString &line) const {
    SQLLogger *logger = SQLLogger::Instance();
    *logger << "[" << id << "] " << line;
    logger->LogEOL();
}

void SQLStatement::traceEntry(long flag, const char *line) const {
    if (tracing(flag)) traceLine(line);
}

// Hands result back unchanged, so that a caller can trace and return in one expression.
int SQLStatement::traceExit(long flag, const char *name, int result) const {
    SQLLogger *logger = SQLLogger::Instance();
    if (logger->LogFlagIsSet(flag)) {
        *logger << "[" << id << "] SQLStatement::" << name << "() returns " << result;
        logger->LogEOL();
    }
    return result;
}

void SQLStatement::tracePreparedText(const char *statementText) const {
    SQLLogger *logger = SQLLogger::Instance();
    if (!logger->LogFlagIsSet(SQLLogger::Interface)) return;
    *logger << "StatementText:";
    logger->LogEOL();
    *logger << (statementText ? statementText : "");
    logger->LogEOL();
}

SQLStatement::SQLStatement() : id(_idCounter++) { traceEntry(SQLLogger::Interface, "SQLStatement::Constructor"); }

SQLStatement::~SQLStatement() {
    traceEntry(SQLLogger::Interface, "SQLStatement::Destructor");
    // A prepared statement that goes away is closed: the activity log writes its summary and
    // forgets it, as for Close.
    Bool logged = state != 1 && sql_activity_log.get_state(4) != 0;
    // Whether to log is settled before reset, which sets state to 1 and would make a prepared
    // statement look unprepared.
    if (logged) sql_activity_log.action_start(id, kActionClose, 0, 0);
    reset(false);
    if (logged) sql_activity_log.action_end(id, kActionClose);
}

int SQLStatement::Prepare(const char *statementText, unsigned session, int mode) {
    traceEntry(SQLLogger::Interface, [&] {
        return SQLString("SQLStatement::Prepare( SessionId=") + number(session) + " Mode=" + number(mode) + " )";
    });
    tracePreparedText(statementText);
    Bool logged = sql_activity_log.get_state(4) != 0;
    if (logged) sql_activity_log.action_start(id, kActionPrepare, 0, 0);
    // A value of -1 marks the statics as not yet initialised, so they are set up by the first
    // Prepare that finds it.
    if (_softCloseEnabled == -1) InitStatics();
    int result = doPrepare(statementText, session, mode, true);
    if (logged) {
        // The log gets the members, not the arguments, so this must follow doPrepare, which fills
        // them. After a Prepare refused for an open cursor they still describe the earlier
        // statement.
        sql_activity_log.info(id, sessionId, text);
        sql_activity_log.action_end(id, kActionPrepare);
    }
    return traceExit(SQLLogger::Interface, "Prepare", result);
}

SQLStatementDataKeycharRecycler *SQLStatement::statementCache() {
    // A stored capacity of 0 means the cache was found to be disabled; null is then returned
    // without reading the resource again.
    if (_stmtRecycler || _stmtCacheCapacity == 0) return _stmtRecycler;
    int capacity = SQLResource::kelo_sql_stmt_cache_size();
    // A negative setting selects the default: -1 becomes 330, 50 stays 50, and 0 turns the cache
    // off.
    if (capacity < 0) capacity = 330;
    _stmtCacheCapacity = capacity;
    SQLLogger *logger = SQLLogger::Instance();
    if (capacity == 0) {
        if (logger->LogFlagIsSet(SQLLogger::StmtCacheStats)) {
            *logger << "SQL Statement cache disabled";
            logger->LogEOL();
        }
        return nullptr;
    }
    _stmtRecycler = new SQLStatementDataKeycharRecycler(capacity);
    if (logger->LogFlagIsSet(SQLLogger::StmtCacheStats)) {
        *logger << "SQL Statement cache size: " << capacity;
        logger->LogEOL();
    }
    return _stmtRecycler;
}

// The cache is searched by text alone, so the mode has to be compared afterwards: a tree prepared
// under mode 0x10 is no use for mode 0, as the mode affects name resolution. Such an entry is
// deleted and new data without a root is made, which tells doPrepare to parse. What Take returns
// belongs to the caller.
void SQLStatement::takeOrCreateData(const char *statementText, int mode) {
    if (SQLStatementDataKeycharRecycler *cache = statementCache()) {
        SQLStatementData *cached = cache->Take(statementText);
        if (cached && cached->prepareMode == mode) {
            data = cached;
            return;
        }
        delete cached;
    }
    data = new SQLStatementData(id, mode);
}

// Nothing in data changes until SQLPrepareTree has succeeded. The where-used manager is passed on
// only when a handler is set.
void SQLStatement::parseInto(const char *statementText, int mode) {
    SQLVTWhereUsedMgr whereUsed(whereUsedHandler);
    SQLPreparedTree prepared = SQLPrepareTree(statementText, mode, whereUsedHandler ? &whereUsed : nullptr);
    // The columns are copied before the two moves below, because NrResultColumns and
    // GetResultColumn work on the root and tree data that prepared then gives up.
    data->resultColumns.clear();
    for (int i = 0; i < prepared.NrResultColumns(); ++i) data->resultColumns.push_back(*prepared.GetResultColumn(i));
    data->treeData = std::move(prepared.treeData);
    data->root = std::move(prepared.root);
    data->languageUsed = data->treeData->GetDefaultDataLanguageParameter()->GetUsageIndicator();
}

// Serves both a client's Prepare and an internal preparation (userPreparation false). The order
// matters: old state is released, data is taken or parsed, the members are refreshed from the
// tree, the pool is joined, and only then does state become 2.
int SQLStatement::doPrepare(const char *statementText, unsigned session, int mode, Bool userPreparation) {
    diagArea.Empty();
    if (cursorOpen) {
        diagArea.CreateDiagRec("24000", 0, "An open cursor is associated with the current statement", 0);
        return -1;
    }
    // An internal preparation from state 4 only leaves the pool. A hard reset here would also drop
    // the parameters, the select targets and the buffer size, which have to outlast it.
    if (state == 4 && !userPreparation)
        removeFromStatementPool();
    else if (state != 1)
        reset(false);
    try {
        // Thrown inside the try so that a null text ends up as a diagnostic record like other
        // failures.
        if (!statementText) throw SQLException("HY009", 0, "Invalid use of null pointer");
        if (!data) takeOrCreateData(statementText, mode);
        // Data taken from the cache already has its root, so only new data is parsed.
        if (!data->root) {
            try {
                parseInto(statementText, mode);
            } catch (...) {
                // Data without a root must not stay behind, or a later reset could put it into the
                // cache as if it were a prepared tree.
                delete data;
                data = nullptr;
                throw;
            }
        }
        // A client's Prepare takes the select targets and star tables from the tree. An internal
        // one writes the kept ones into the new tree instead, so what the client was told about
        // its columns still holds.
        if (userPreparation) {
            selectTargets = data->treeData->GetSelectTargetArray();
            selectStarTables = data->treeData->GetSelectStarTableList();
        } else {
            data->treeData->SetSelectTargetArray(selectTargets);
            data->treeData->SetSelectStarTableList(selectStarTables);
        }
        delete[] text;
        text = copyText(statementText);
        SQLVTreeData &tree = *data->treeData;
        defaultCompnrParameter = tree.GetDefaultCompnrParameter();
        dataLanguageParameter = tree.GetDefaultDataLanguageParameter();
        // This points into the tree data, so it must be set again at each preparation, also when
        // the data came from the cache.
        compnrParameters = &tree.GetCompnrParameters();
        numResultCols = tree.GetStatementType() == SQL_STMT_SELECT ? static_cast<int>(data->resultColumns.size()) : 0;
        retryFilter = tree.GetRetryFilter();
        retrySpecs = tree.GetRetrySpecs();
        retryClauseType = tree.GetRetryClauseType();
        createParameterArray(&tree.GetNamedParameters());
        sessionId = session;
        try {
            addToStatementPool();
        } catch (const std::bad_alloc &) {
            // The statement did not get into the pool, so it must not go on naming a session. The
            // outer handler then records the failure as QP501.
            sessionId = 0;
            throw;
        }
    } catch (...) {
        recordCurrentException();
        return -1;
    }
    // Reached only when everything above succeeded. A client's Prepare that fails after the reset
    // therefore stays in state 1, and a following bind or describe call reports HY010.
    prepareMode = mode;
    state = 2;
    if (userPreparation) breakTime = -2;
    return 0;
}

void SQLStatement::recordCurrentException(const char *operation) {
    try {
        throw;
    } catch (const SQLExSyntaxError &e) {
        diagArea.CreateDiagRec(e.GetSQLState(), e.GetKFXError(), *e.GetMessageText(), e.GetLineNumber());
    } catch (const SQLException &e) {
        diagArea.CreateDiagRec(e.GetSQLState(), e.GetKFXError(), *e.GetMessageText(), 0);
    } catch (const std::bad_alloc &) {
        diagArea.CreateDiagRec("QP501", 501, SQLProcessor::MemoryErrorText(), 0);
    } catch (...) {
        diagArea.CreateDiagRec("QP000", 215, SQLString("SQLStatement::") + operation + "(): Unexpected exception", 0);
    }
}

// Brings the parameter slots in line with the tree's list, in list order. A null or empty list
// leaves no array and a count of 0.
void SQLStatement::createParameterArray(List<SQLNamedParameter> *list) {
    if (!list || list->NrElements() == 0) {
        delete[] parameters;
        parameters = nullptr;
        numParameters = 0;
        return;
    }
    // With an equal count the array is reused, and isBound is left as it was, so an internal
    // preparation does not forget which parameters were bound. The count is set to 0 before the
    // allocation, so that a failing new leaves an empty array and not a count over a null pointer.
    if (!parameters || numParameters != list->NrElements()) {
        delete[] parameters;
        parameters = nullptr;
        numParameters = 0;
        parameters = new Parameter[list->NrElements()];
        numParameters = list->NrElements();
    }
    int i = 0;
    for (Bool more = list->First(); more; more = list->Next(), ++i) {
        const SQLNamedParameter &element = list->GetCurrent();
        Parameter &slot = parameters[i];
        slot.treeParameter = element.parameter;
        // Without two names to compare, the pointers decide: two null names are equal, and a null
        // name differs from a present one.
        Bool sameName =
            slot.name && element.name ? std::strcmp(slot.name, element.name) == 0 : slot.name == element.name;
        if (!sameName) {
            // The copy is made before the old name is freed, so if memory runs out the slot still
            // holds a valid name.
            char *name = element.name ? copyText(element.name) : nullptr;
            delete[] slot.name;
            slot.name = name;
        }
        slot.value.SetType(element.parameter->GetType(), 0, 1);
        slot.value.SetIntegerAllowed(element.parameter->IntegerAllowed());
    }
}

// Tests the bit of the current state in the mask. State 3 gives 8, which is in 0x0C, so describing
// is allowed; state 1 gives 2, which is not in 0x1C, so binding is refused with HY010.
Bool SQLStatement::checkState(int allowedMask, const char *name) {
    if (allowedMask & stateBit(state)) return true;
    diagArea.CreateDiagRec("HY010", 0, SQLString("Function sequence error - ") + name + " called out of sequence", 0);
    return false;
}

// Parameter numbers count from 0: with two parameters, 0 and 1 pass and 2 gives HYS02. The message
// repeats the number as the caller gave it.
Bool SQLStatement::checkParameter(int n) {
    if (n >= 0 && n < numParameters) return true;
    diagArea.CreateDiagRec("HYS02", 0, SQLString("Invalid parameter number ") + long_to_ascii(n), 0);
    return false;
}

// Tolerates missing data, which counts as not being a query.
Bool SQLStatement::checkSelect(const char *call) {
    if (data && data->treeData->GetStatementType() == SQL_STMT_SELECT) return true;
    diagArea.CreateDiagRec("07005", 0,
                           SQLString("Prepared statement is not a cursor specification - invalid call to ") + call, 0);
    return false;
}

// Needs an n that checkParameter has accepted. A parameter without a name is shown counted from 1,
// so n = 0 reads "number 1". An undefined declared type means none was derived from the statement,
// and then the given type is left out of the message.
void SQLStatement::createInvalidParameterTypeError(int n, SQLType given) {
    const Parameter &slot = parameters[n];
    SQLString name = slot.name ? SQLString("'") + slot.name + "'" : SQLString("number ") + long_to_ascii(n + 1);
    SQLType declared = slot.value.GetType();
    SQLString message = declared == JSQL_UNDEFINED
                            ? SQLString("No appropriate type could be derived for parameter ") + name
                            : SQLString("Parameter ") + name + " should be of type " + SQLGetTypeName(declared) +
                                  " instead of type " + SQLGetTypeName(given);
    diagArea.CreateDiagRec("QP010", 0, message, 0);
}

// The common path of the bind calls: checks state and number, then lets bindValue store into the
// slot. A refused type is caught apart from other exceptions because its message needs the
// parameter and both types. isBound is set only on success; a failed call leaves it unchanged, so
// it can still be true from an earlier one.
template <class Bind>
int SQLStatement::bind(int n, const char *name, SQLType given, Bind &&bindValue) {
    if (!checkState(kPreparedStates, name) || !checkParameter(n)) return -1;
    try {
        bindValue(parameters[n].value);
    } catch (const SQLExInvalidParameterType &) {
        createInvalidParameterTypeError(n, given);
        return -1;
    } catch (...) {
        recordCurrentException();
        return -1;
    }
    parameters[n].isBound = true;
    return 0;
}

int SQLStatement::BindNull(int n) {
    traceEntry(SQLLogger::Interface,
               [&] { return SQLString("SQLStatement::BindNull( ParameterNumber=") + number(n) + ")"; });
    diagArea.Empty();
    // No value type exists for null, so JSQL_UNDEFINED stands in; bind uses it only for the text
    // of a type error.
    return traceExit(SQLLogger::Interface, "BindNull",
                     bind(n, "BindNull", JSQL_UNDEFINED, [](SQLParameter &p) { p.SetNull(); }));
}

int SQLStatement::BindInteger(int n, int value) {
    traceEntry(SQLLogger::Interface, [&] {
        return SQLString("SQLStatement::BindInteger( ParameterNumber=") + number(n) + " Integer=" + number(value) + ")";
    });
    diagArea.Empty();
    return traceExit(SQLLogger::Interface, "BindInteger",
                     bind(n, "BindInteger", JSQL_INTEGER, [value](SQLParameter &p) { p.BindInteger(value); }));
}

int SQLStatement::BindReal(int n, double value) {
    // Written straight to the logger because number() takes a long long and would cut the
    // fraction: 2.5 would be traced as 2.
    if (SQLLogger::Instance()->LogFlagIsSet(SQLLogger::Interface)) {
        SQLLogger *logger = SQLLogger::Instance();
        *logger << "[" << id << "] SQLStatement::BindReal( ParameterNumber=" << n << " Real=" << value << ")";
        logger->LogEOL();
    }
    diagArea.Empty();
    return traceExit(SQLLogger::Interface, "BindReal",
                     bind(n, "BindReal", JSQL_REAL, [value](SQLParameter &p) { p.BindReal(value); }));
}

// The bytes are taken by length, not up to a terminator, in the trace as well as in the binding.
int SQLStatement::BindString(int n, const unsigned char *bytes, unsigned length) {
    traceEntry(SQLLogger::Interface, [&] {
        return SQLString("SQLStatement::BindString( ParameterNumber=") + number(n) + " Str='" +
               SQLString(reinterpret_cast<const char *>(bytes), length) + "' Length=" + number(length) + ")";
    });
    diagArea.Empty();
    return traceExit(SQLLogger::Interface, "BindString",
                     bind(n, "BindString", JSQL_STRING, [&](SQLParameter &p) { p.BindString(bytes, length); }));
}

int SQLStatement::BindRaw(int n, const unsigned char *bytes, unsigned length) {
    traceEntry(SQLLogger::Interface, [&] {
        return SQLString("SQLStatement::BindRaw( ParameterNumber=") + number(n) + " Raw=X'" +
               raw_to_hexstring(bytes, length) + "' Length=" + number(length) + ")";
    });
    diagArea.Empty();
    return traceExit(SQLLogger::Interface, "BindRaw",
                     bind(n, "BindRaw", JSQL_RAW, [&](SQLParameter &p) { p.BindRaw(bytes, length); }));
}

int SQLStatement::BindDate(int n, int dayNumber) {
    traceEntry(SQLLogger::Interface, [&] {
        return SQLString("SQLStatement::BindDate( ParameterNumber=") + number(n) + " Date=" + number(dayNumber) + ")";
    });
    diagArea.Empty();
    return traceExit(SQLLogger::Interface, "BindDate",
                     bind(n, "BindDate", JSQL_DATE, [dayNumber](SQLParameter &p) { p.BindDate(dayNumber); }));
}

int SQLStatement::BindTimestamp(int n, long long seconds) {
    traceEntry(SQLLogger::Interface, [&] {
        return SQLString("SQLStatement::BindTimestamp( ParameterNumber=") + number(n) +
               " Timestamp=" + number(seconds) + ")";
    });
    diagArea.Empty();
    // Checked here although bind checks again, so that a call out of sequence or with a bad number
    // is reported as such before the range of the value is looked at.
    if (!checkState(kPreparedStates, "BindTimestamp") || !checkParameter(n))
        return traceExit(SQLLogger::Interface, "BindTimestamp", -1);
    // Zero is the lowest value accepted; -1 gives 22501 and leaves the slot untouched.
    if (seconds < 0) {
        diagArea.CreateDiagRec(
            "22501", 0, SQLString("Timestamp ") + number(seconds) + " is out of range. It should be at least 0", 0);
        return traceExit(SQLLogger::Interface, "BindTimestamp", -1);
    }
    return traceExit(
        SQLLogger::Interface, "BindTimestamp",
        bind(n, "BindTimestamp", JSQL_TIMESTAMP, [seconds](SQLParameter &p) { p.BindTimestamp(seconds); }));
}

// Writes count only if the state allows the call, and a null count still succeeds. The closing
// trace shows value even when the call is refused. State 4 is not in the mask, so a count cannot
// be asked for there although binding can.
int SQLStatement::describeCount(const char *name, const char *pointerName, const char *countName, int value,
                                int *count) {
    traceEntry(SQLLogger::InterfaceDetailed, [&] {
        return SQLString("SQLStatement::") + name + "( " + pointerName + "=" + ptr_to_ascii(count) + " )";
    });
    diagArea.Empty();
    int result = -1;
    if (checkState(kDescribeStates, name)) {
        if (count) *count = value;
        result = 0;
    }
    traceEntry(SQLLogger::InterfaceDetailed, [&] {
        return SQLString("SQLStatement::") + name + "( " + countName + "=" + number(value) + " ) returns " +
               number(result);
    });
    return result;
}

int SQLStatement::NumParameters(int *count) {
    return describeCount("NumParameters", "pParameterCount", "ParameterCount", numParameters, count);
}

int SQLStatement::NumResultCols(int *count) {
    return describeCount("NumResultCols", "pColumnCount", "ColumnCount", numResultCols, count);
}

int SQLStatement::GetParameterDesc(int n, const char **name, SQLType *type) {
    traceEntry(SQLLogger::InterfaceDetailed, [&] {
        return SQLString("SQLStatement::GetParameterName( ParameterNumber=") + number(n) +
               " pParameterName=" + ptr_to_ascii(name) + " )";
    });
    diagArea.Empty();
    int result = -1;
    if (checkState(kPreparedStates, "GetParameterName") && checkParameter(n)) {
        // The name returned is the slot's own string, not a copy. It lasts until the parameter
        // array is released or the slot is given another name, and it is null for an unnamed
        // parameter.
        if (name) *name = parameters[n].name;
        if (type) *type = parameters[n].value.GetType();
        result = 0;
    }
    traceEntry(SQLLogger::InterfaceDetailed, [&] {
        // The slot is read only after success, because n may be out of range or the array null
        // otherwise.
        const SQLString shown =
            result == 0 ? SQLString("ParameterName='") + (parameters[n].name ? parameters[n].name : "") + "'"
                        : SQLString();
        return SQLString("SQLStatement::GetParameterName(") + shown + ") returns " + number(result);
    });
    return result;
}

// The descriptor returned points into data, so the client may use it only until the statement is
// reset or prepared again. A null found stands for any failure and gives the result of -1.
int SQLStatement::GetColumnDescriptor(int n, const SQLColumnDescriptor **descriptor) {
    traceEntry(SQLLogger::InterfaceDetailed, [&] {
        return SQLString("SQLStatement::GetColumnDescriptor( ColumnNumber=") + number(n) +
               " pColumnDesc=" + ptr_to_ascii(descriptor) + " )";
    });
    diagArea.Empty();
    const SQLColumnDescriptor *found = nullptr;
    if (checkState(kDescribeStates, "GetColumnDescriptor") && checkSelect("GetColumnDescriptor")) {
        if (n >= 0 && n < numResultCols)
            found = &data->resultColumns[n];
        else
            diagArea.CreateDiagRec("HYS01", 0, SQLString("Invalid column numnber ") + long_to_ascii(n), 0);
    }
    if (found) {
        if (descriptor) *descriptor = found;
        SQLLogger *logger = SQLLogger::Instance();
        if (logger->LogFlagIsSet(SQLLogger::InterfaceDetailed)) {
            logger->IncIndent();
            logger->Log(*found);
            logger->LogEOL();
            logger->DecIndent();
        }
    }
    int result = found ? 0 : -1;
    traceEntry(SQLLogger::InterfaceDetailed, [&] {
        return SQLString("SQLStatement::GetColumnDescriptor( ColumnDesc=") + ptr_to_ascii(found) + " ) returns " +
               number(result);
    });
    return result;
}

int SQLStatement::GetSelectTarget(int n, const char **name, Bool *derived) {
    traceEntry(SQLLogger::InterfaceDetailed, [&] {
        return SQLString("SQLStatement::GetResultColParameterName( ColumnNumber=") + number(n) +
               " pParameterName=" + ptr_to_ascii(name) + " )";
    });
    diagArea.Empty();
    int result = -1;
    if (checkState(kDescribeStates, "GetResultColParameterName") && checkSelect("DescribeResultCol")) {
        // The targets can be missing or fewer than the result columns, so n is held against both
        // counts. A null list counts as 0 and makes any n invalid.
        int targets = RefPtrIsNull(selectTargets) ? 0 : static_cast<int>(selectTargets->size());
        if (n < 0 || n >= numResultCols || n >= targets) {
            diagArea.CreateDiagRec("HYS01", 0, SQLString("Invalid column number ") + long_to_ascii(n), 0);
        } else {
            const SQLSelectTarget &target = (*selectTargets)[n];
            // The string belongs to selectTargets. A target without a name succeeds with a null
            // name, so the caller has to test for it.
            if (name) *name = target.hasName ? target.name.c_str() : nullptr;
            if (derived) *derived = target.derived;
            traceEntry(SQLLogger::InterfaceDetailed, [&] {
                return SQLString("   ParameterName: '") + (target.hasName ? target.name.c_str() : "NULL") +
                       "' IsDerived: " + number(target.derived ? 1 : 0);
            });
            result = 0;
        }
    }
    return traceExit(SQLLogger::InterfaceDetailed, "GetSelectTarget", result);
}

int SQLStatement::GetSelectStarTables(const SQLSelectStarTableList **tables) {
    traceEntry(SQLLogger::InterfaceDetailed, [&] {
        return SQLString("SQLStatement::GetSelectStarTables( pSelectStarTableList=") + ptr_to_ascii(tables) + " )";
    });
    diagArea.Empty();
    int result = -1;
    if (checkState(kDescribeStates, "GetSelectStarTables ")) {
        // Lends the list without passing ownership; it may be null on success. There is no check
        // for a query here, so the call also works for UPDATE and DELETE.
        if (tables) *tables = selectStarTables.Get();
        result = 0;
    }
    traceEntry(SQLLogger::InterfaceDetailed, [&] {
        return SQLString("SQLStatement::GetSelectStarTables( SelectStarTables='") +
               ptr_to_ascii(selectStarTables.Get()) + "' ) returns " + number(result);
    });
    return result;
}

int SQLStatement::GetStatementType(SQLStmtType *type) {
    traceEntry(SQLLogger::InterfaceDetailed,
               [&] { return SQLString("SQLStatement::GetStatementType( pStmtType=") + ptr_to_ascii(type) + " )"; });
    diagArea.Empty();
    int result = -1;
    const char *shown = nullptr;
    if (checkState(kDescribeStates, "GetStatementType")) {
        SQLStmtType found = data->treeData->GetStatementType();
        if (type) *type = found;
        static const char *const names[] = {"Select", "Update", "Delete"};
        // The type is an index into the three names above, 0 to 2, so anything else stops here
        // before the array is read.
        if (found < 0 || found > 2) SQL_ABORT("Unexpected statement type %d", static_cast<int>(found));
        shown = names[found];
        result = 0;
    }
    traceEntry(SQLLogger::InterfaceDetailed, [&] {
        return SQLString("SQLStatement::GetStatementType(") +
               (shown ? SQLString("StmtType='") + shown + "'" : SQLString()) + ") returns " + number(result);
    });
    return result;
}

int SQLStatement::SetBufferSize(int rows) {
    traceEntry(SQLLogger::Interface,
               [&] { return SQLString("SQLStatement::SetBufferSize( BufferSize = ") + number(rows) + " )"; });
    diagArea.Empty();
    int result = -1;
    // Only state 2 will do, so the size has to be set after Prepare and before the statement moves
    // on. A hard reset puts it back to -1, and it must then be set again.
    if (checkState(stateBit(2), "SetBufferSize") && checkSelect("SetBufferSize")) {
        if (rows < 0) {
            diagArea.CreateDiagRec("HYS04", 0, SQLString("Invalid buffer size ") + long_to_ascii(rows), 0);
        } else {
            bufferSize = rows;
            result = 0;
        }
    }
    return traceExit(SQLLogger::Interface, "SetBufferSize", result);
}

// Has no state check, so it can be called before Prepare. reset leaves timeOut alone, so the value
// stays in force across Close and further preparations; 0 is accepted.
int SQLStatement::SetTimeOut(int seconds) {
    traceEntry(SQLLogger::Interface,
               [&] { return SQLString("SQLStatement::SetTimeOut( TimeOut = ") + number(seconds) + " )"; });
    diagArea.Empty();
    if (seconds < 0) {
        diagArea.CreateDiagRec("HYS04", 0, SQLString("Invalid time out value ") + long_to_ascii(seconds), 0);
        return traceExit(SQLLogger::Interface, "SetTimeOut", -1);
    }
    timeOut = seconds;
    return traceExit(SQLLogger::Interface, "SetTimeOut", 0);
}

int SQLStatement::GetDiagRec(short record, char *sqlState, long *nativeError, char *message, short bufferLength,
                             short *textLength, int *lineNumber) {
    traceEntry(SQLLogger::Interface, [&] {
        return SQLString("SQLStatement::GetDiagRec( RecordNumber=") + number(record) +
               " SqlState=" + ptr_to_ascii(sqlState) + " pNativeError=" + ptr_to_ascii(nativeError) +
               " MessageText=" + ptr_to_ascii(message) + " BufferLength=" + number(bufferLength) +
               " pTextLength=" + ptr_to_ascii(textLength) + " pLineNumber=" + ptr_to_ascii(lineNumber) + " )";
    });
    // diagArea is not emptied here, unlike in the other calls, since its records are what is being
    // read. They must be fetched before the next call on the statement clears them.
    int result = diagArea.GetDiagRec(record, sqlState, nativeError, message, bufferLength, textLength, lineNumber);
    // The output arguments are traced only on success, and those the caller passed as null are
    // shown as empty or 0.
    if (SQLLogger::Instance()->LogFlagIsSet(SQLLogger::Interface) && result == 0) {
        traceEntry(SQLLogger::Interface, [&] {
            return SQLString("SQLStatement::GetDiagRec( SqlState=") + (sqlState ? sqlState : "") +
                   " NativeError=" + number(nativeError ? *nativeError : 0) + " MessageText=\"" +
                   (message ? message : "") + "\" TextLength=" + number(textLength ? *textLength : 0) +
                   " LineNumber=" + number(lineNumber ? *lineNumber : 0) + " ) returns " + number(result);
        });
    }
    return result;
}

int SQLStatement::Close() {
    traceEntry(SQLLogger::Interface, "SQLStatement::Close()");
    Bool logged = sql_activity_log.get_state(4) != 0;
    if (logged) sql_activity_log.action_start(id, kActionClose, 0, 0);
    diagArea.Empty();
    int result = -1;
    // Closing a statement in state 1 fails with HY010, so a second Close in a row returns -1. The
    // activity log still gets its end entry.
    if (checkState(kPreparedStates, "Close")) {
        reset(false);
        result = 0;
    }
    if (logged) sql_activity_log.action_end(id, kActionClose);
    return traceExit(SQLLogger::Interface, "Close", result);
}

// Gives up the execution tree and data and returns to state 1. A soft reset keeps the pool entry,
// text, parameters, select targets and buffer size, so that the statement can be prepared again
// internally; a hard one drops them.
void SQLStatement::reset(Bool soft) {
    if (!soft) removeFromStatementPool();
    char *kept = nullptr;
    if (data && execTree) {
        if (state == 3 && cursorOpen) {
            // Closing never fails for a cursor that cannot be broken; the trace keeps it.
            try {
                execTree->Break();
            } catch (...) {
                traceEntry(SQLLogger::Interface, "Break of the open cursor failed at reset");
            }
            state = 2;
            cursorOpen = false;
        }
        try {
            // The execution tree goes first, while data is still held by the statement. If
            // recycling fails, the tree and its id are deleted and the members cleared, so the
            // reset carries on.
            recycleExecTree();
        } catch (...) {
            delete execTree;
            delete execTreeId;
            execTree = nullptr;
            execTreeId = nullptr;
            traceEntry(SQLLogger::Interface, "Close of the execution tree failed at reset");
        }
    }
    if (data) {
        // Insert takes over the text as well as the data, so a soft reset needs its own copy, made
        // beforehand.
        if (soft && text) kept = copyText(text);
        SQLStatementDataKeycharRecycler *cache = statementCache();
        if (cache && text) {
            cache->Insert(text, data);
        } else {
            delete[] text;
            delete data;
        }
        // From here text is no longer the cache's key: it is the copy after a soft reset and null
        // after a hard one, so the delete[] below cannot free a string the cache still uses.
        text = kept;
        data = nullptr;
    }
    if (!soft) {
        delete[] text;
        text = nullptr;
        delete[] parameters;
        parameters = nullptr;
        numParameters = 0;
        selectTargets = RefPtr<SQLSelectTargetArray>();
        selectStarTables = RefPtr<SQLSelectStarTableList>();
        bufferSize = -1;
    }
    cursorOpen = false;
    attached = false;
    state = 1;
}
