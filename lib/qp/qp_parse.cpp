// The parser's entry and its syntax-error report.
#include "qp_parse.h"

#include "qp_lex.h"
#include "qp_trace.h"
#include "qpc_tree.h"

// Runs one parse between qpc_lex_start and qpc_lex_end, with the handle in Qpc_top already set,
// while qp_yy_error words a syntax error from the token in tokptr.
int qpc_yyparse(void);

namespace {
constexpr int kSyntaxError = 302;
}

int qpc_parse(const char *text) {
    if (Qpc_top == nullptr) {
        sql_error("Global var Qpc_top not set");
        return -1;
    }
    ignore_oper = 0;
    cur_query = Qpc_top->top;
    qpc_lex_start(text);
    int result = qpc_yyparse();
    qpc_lex_end();
    // Reports outside parsing carry line 0.
    Qpc_error_line = 0;
    return result;
}

void qp_yy_error(void) {
    // An error number already on the handle is kept, so the first one wins.
    if (Qpc_top != nullptr && Qpc_top->error == 0) Qpc_top->error = kSyntaxError;
    if (tokptr == nullptr || tokptr->token == TK_EOF)
        sql_error("End of Query not expected");
    else
        sql_error("Syntax error: '%s' not expected", tokptr->text);
}
