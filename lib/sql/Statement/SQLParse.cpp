// SQLParse: runs the lexer and grammar over process-wide parse state, keeping every partial
// result on the object stack so that a failed parse leaves nothing behind.
#include "sql/Statement/SQLParse.h"

#include <cstdlib>
#include <set>
#include <string>

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Statement/SQLLexer.h"
#include "sql/Statement/SQLParseActions.h"
#include "sql/Statement/SQLParseState.h"
#include "sql/VTNode/SQLVTNode.h"

SQLParseState sqlParseState;

int sql_yyparse();

namespace {
// Blocks the parser allocated for its grown stacks; an exception leaves the parser without
// freeing them, so the parse frees what is left.
std::set<void *> &parserBlocks() {
    static std::set<void *> blocks;
    return blocks;
}
}  // namespace

void *SQLParseStackAlloc(size_t size) {
    void *block = std::malloc(size);
    if (block) {
        try {
            parserBlocks().insert(block);
        } catch (...) {
            std::free(block);
            return nullptr;
        }
    }
    return block;
}

void SQLParseStackFree(void *block) {
    parserBlocks().erase(block);
    std::free(block);
}

bool inAnsiMode() { return (sqlParseState.prepareMode & 0x10) != 0; }

void sql_yyerror(const char *) {
    const char *text = sql_yyCurrentTokenForMessage();
    if (text[0] != '\0')
        throw SQLExSyntaxError("42I00", SQLString("Unexpected token '") + text + "'", sql_yyGetLineNumber());
    throw SQLExSyntaxError("42I46", "Unexpected end of statement", sql_yyGetLineNumber());
}

SQLVTObject *SQLParseAdopt(int n, SQLVTObject *object) {
    pSQLVTObjectStack *stack = sqlParseState.stack;
    for (int i = 0; i < n; ++i) stack->Pop();
    SQLParsePush(object);
    if (object && object->GetDepth() > SQLParseState::kMaxDepth)
        throw SQLExSyntaxError("42I00", "Statement too deeply nested", object->GetLineNumber());
    return object;
}

SQLVTNode *SQLParse(const char *text, int prepareMode, SQLVTreeData *treeData) {
    pSQLVTObjectDelStack stack(100);
    sqlParseState = SQLParseState();
    sqlParseState.stack = &stack;
    sqlParseState.prepareMode = prepareMode;
    sqlParseState.treeData = treeData;
    sqlParseState.nestingLevel = 1;
    try {
        sql_yySetLexBuffer(text);
        sql_yyparse();
    } catch (...) {
        for (void *block : parserBlocks()) std::free(block);
        parserBlocks().clear();
        sqlParseState.stack = nullptr;
        throw;
    }
    sqlParseState.stack = nullptr;
    return static_cast<SQLVTNode *>(stack.Pop());
}
