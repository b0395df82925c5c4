// sql_parse: the dialect chosen once, then a classic query or a prepared engine statement
// described in the handle (parameters, select items, result columns in row-buffer types).
#include <memory>
#include <new>
#include <string>

#include "al_1/kfx_errno.h"
#include "al_1/tools_release.h"
#include "sql/Abort/SQLAbort.h"
#include "sql/Exception/SQLException.h"
#include "sql/Legacy/ClassicSqlSeam.h"
#include "sql/Legacy/QPCErrors.h"
#include "sql/Legacy/SQLInterface.h"
#include "sql/Legacy/SQLInterfaceCallbacks.h"
#include "sql/Type/SQLColumnDescriptor.h"

namespace {

constexpr int kDialectBits = 0x650;
constexpr int kRefusedDialect = 0x200;
constexpr int kWhereUsed = 0x008;
constexpr int kClassicMode2 = 0x080;

[[noreturn]] void refuseDialect() { throw SQLException("QP000", 102, SQLString("Incorrect SQL dialect specified")); }

int chosenDialect(int flags) {
    int dialect = flags & kDialectBits;
    if (dialect == 0) dialect = is_GTEQ_Vorne() ? SQL_PARSE_ENGINE : SQL_PARSE_CLASSIC;
    const Bool accepted =
        dialect == SQL_PARSE_ANSI || dialect == SQL_PARSE_ENGINE || (dialect == SQL_PARSE_CLASSIC && !is_GTEQ_Vorne());
    if (!accepted || dialect == kRefusedDialect) refuseDialect();
    return dialect;
}

// The prepare mode of the flags; 4 (unreferenced columns cleared) always.
int prepareMode(int flags) {
    int mode = 4;
    if (flags & 0x002) mode |= 1;
    if (flags & 0x004) mode |= 2;
    if (flags & SQL_PARSE_ANSI) mode |= 0x10;
    if (flags & 0x020) mode |= 0x20;
    if (flags & 0x100) mode |= 0x200;
    return mode;
}

// The where-used names go to the callback installed at the time they come.
void reportWhereUsed(const char *name, int kind) { callback_where_used(name, kind); }

int kindOf(SQLStatement *statement) {
    SQLStmtType type = SQL_STMT_SELECT;
    statement->GetStatementType(&type);
    switch (type) {
        case SQL_STMT_SELECT:
            return 1;
        case SQL_STMT_UPDATE:
            return 2;
        case SQL_STMT_DELETE:
            return 4;
    }
    SQL_ABORT("Unexpected statement type %d", static_cast<int>(type));
}

// Row-buffer type code and width of each result type; width 0 takes the descriptor's length.
struct RowBufferForm {
    SQLType type;
    unsigned char code;
    int width;
};
constexpr RowBufferForm kRowBufferForms[] = {
    {JSQL_INTEGER, 3, 4}, {JSQL_REAL, 5, 8}, {JSQL_DATE, 7, 4},       {JSQL_TIMESTAMP, 8, 4},
    {JSQL_STRING, 6, 0},  {JSQL_RAW, 15, 0}, {JSQL_ML_STRING, 17, 0}, {JSQL_BLOB, 18, 0},
};

// Intervals have no row-buffer form: such a column keeps code 0 and is handed on without bytes.
QPCResultColumn resultColumn(const SQLColumnDescriptor &descriptor) {
    QPCResultColumn column;
    column.depth = descriptor.depth;
    for (const RowBufferForm &form : kRowBufferForms)
        if (form.type == descriptor.type) {
            column.type = form.code;
            column.width = form.width ? form.width : static_cast<int>(descriptor.length);
        }
    return column;
}

// Steps after a successful prepare: kind, select-star tables, parameters, select items.
void describe(QPCStatement *handle) {
    SQLStatement *statement = handle->statement;
    handle->kind = kindOf(statement);
    statement->GetSelectStarTables(&handle->selectStarTables);
    const size_t tables = handle->selectStarTables ? handle->selectStarTables->size() : 0;
    handle->tableParameters = new QPCTableParameter[tables];
    statement->NumParameters(&handle->parameterCount);
    handle->parameters = new QPCParameter[handle->parameterCount];
    for (int i = 0; i < handle->parameterCount; ++i)
        statement->GetParameterDesc(i, &handle->parameters[i].name, &handle->parameters[i].type);
    if (handle->kind != 1) return;
    int columns = 0;
    statement->NumResultCols(&columns);
    handle->selectItems = new QPCParameter[columns];
    handle->resultColumns = new QPCResultColumn[columns];
    handle->resultColumnCount = columns;
    for (int i = 0; i < columns; ++i) {
        const char *name = nullptr;
        Bool derived = false;
        statement->GetSelectTarget(i, &name, &derived);
        if (!name || !*name)
            throw SQLException(
                "HYL06", 302,
                SQLString(("select item " + std::to_string(i + 1) + " must be bound explicitly").c_str()));
        handle->selectItems[i].name = name;
        const SQLColumnDescriptor *descriptor = nullptr;
        if (statement->GetColumnDescriptor(i, &descriptor) == 0 && descriptor)
            handle->resultColumns[i] = resultColumn(*descriptor);
    }
}

// False with the handle's error when the statement was refused.
Bool prepare(QPCStatement *handle, char *text, int transaction, int flags) {
    handle->statement = new SQLStatement();
    if (flags & kWhereUsed) handle->statement->SetWhereUsedHandler(reportWhereUsed);
    if (handle->statement->Prepare(text, static_cast<unsigned>(transaction), prepareMode(flags)) != 0) {
        qpc::setErrorFromDiagnosticsArea(handle, !(flags & SQL_PARSE_QUIET));
        if (kfx_errno == 0) kfx_errno = 301;
        return false;
    }
    describe(handle);
    return true;
}

}  // namespace

QPCStatement *sql_parse(char *text, int transaction, int flags) {
    kfx_errno = 0;
    std::unique_ptr<QPCStatement> handle;
    try {
        handle = std::make_unique<QPCStatement>();
        if (chosenDialect(flags) == SQL_PARSE_CLASSIC) {
            const int mode = (flags & SQL_PARSE_QUIET ? 1 : 0) | (flags & kClassicMode2 ? 2 : 0);
            handle->classic = classic_sql_seam.parse(text, transaction, mode);
            // A classic side that gives no query and no reason does not serve the dialect.
            if (!handle->classic && kfx_errno == 0) refuseDialect();
        } else if (!prepare(handle.get(), text, transaction, flags)) {
            qpc::traceFailure(handle.get(), "sql_parse() returns NULL");
            return nullptr;
        }
    } catch (const SQLException &error) {
        qpc::setError(handle.get(), error, !(flags & SQL_PARSE_QUIET));
    } catch (const std::bad_alloc &) {
        if (handle) handle->SetError(501, nullptr);
        kfx_errno = 501;
    }
    if (kfx_errno != 0) {
        if (handle) qpc::traceFailure(handle.get(), "sql_parse() returns NULL");
        return nullptr;
    }
    return handle.release();
}
