// Prepare: parse, resolve names from the outermost query down, then validate arrays and
// types so that every value and parameter has its one type.
#include "sql/Statement/SQLPrepareTree.h"

#include "sql/Logger/SQLLogger.h"
#include "sql/Statement/SQLParse.h"
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTNode/SQLVTScope.h"

// Prepares a statement text in one pass: the parse yields a tree, names are resolved under flags
// taken from the mode bits, and then arrays and types are checked on the resolved tree. The tree
// data made at the start is shared by these steps and goes out with the root. Bit 0x10 picks ANSI
// in place of BLOB, and 0x200 takes away a flag that is otherwise set: mode 0x30 gives OUTERMOST,
// SELECT_MODE, ANSI and ML_WHOLE.
int SQLMappingFlagsOfPrepareMode(int prepareMode) {
    int flags = SQL_MAP_OUTERMOST;
    if (prepareMode & 0x20) flags |= SQL_MAP_SELECT_MODE;
    if (prepareMode & 0x40) flags |= SQL_MAP_QUOTED_ARRAY_INDEX;
    if (prepareMode & 0x10)
        flags |= SQL_MAP_ANSI;
    else
        flags |= SQL_MAP_BLOB;
    if (prepareMode & 0x80) flags |= SQL_MAP_ZERO_ROW_TIMESTAMP;
    if (!(prepareMode & 0x200)) flags |= SQL_MAP_ML_WHOLE;
    return flags;
}

int SQLPreparedTree::NrResultColumns() const {
    return root && treeData->GetStatementType() == SQL_STMT_SELECT ? root->GetNumCols() : 0;
}

const SQLColumnDescriptor *SQLPreparedTree::GetResultColumn(int i) const {
    return i >= 0 && i < NrResultColumns() ? root->GetColumnDescriptor(i) : nullptr;
}

namespace {

void logTree(const char *heading, const SQLVTNode &root) {
    SQLLogger *logger = SQLLogger::Instance();
    *logger << heading;
    logger->LogEOL();
    root.Log();
}

}  // namespace

SQLPreparedTree SQLPrepareTree(const char *text, int prepareMode, SQLVTWhereUsedMgr *whereUsed) {
    SQLPreparedTree prepared;
    prepared.treeData = std::make_unique<SQLVTreeData>();
    prepared.root.reset(SQLParse(text, prepareMode, prepared.treeData.get()));
    const Bool traced = SQLLogger::Instance()->LogFlagIsSet(SQLLogger::Tree::Vt);
    if (traced) logTree("SQL validated tree after parse:", *prepared.root);
    SQLVTScope scope;
    // The root is held raw here because resolution may return another node as root. The assignment
    // happens only on a normal return, so in the handler root is still the parsed tree and is
    // deleted once.
    SQLVTNode *root = prepared.root.release();
    try {
        root = root->MapColumnNamesToIds(&scope, prepared.treeData.get(), SQLMappingFlagsOfPrepareMode(prepareMode),
                                         whereUsed);
    } catch (...) {
        delete root;
        throw;
    }
    prepared.root.reset(root);
    // ANSI mode refuses a restricted company number beside an unrestricted one, before
    // any check of arrays or types.
    if (prepareMode & 0x10) prepared.treeData->ValidateTableCompnrSets();
    if (traced) {
        logTree("SQL validated tree after resolving column names:", *prepared.root);
        prepared.treeData->LogSelectTargets();
    }
    prepared.root->ValidateArrayUsage();
    prepared.root->ValidateTypes();
    prepared.root->DoValidate();
    return prepared;
}
