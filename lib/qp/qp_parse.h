// Parsing one classic statement into the tree of the current handle (Qpc_top).
#pragma once

// Parses the text into Qpc_top's tree: 0 when the grammar accepted it, else non-zero after
// the report. Semantic errors are counted by sql_error and left to the caller to judge.
int qpc_parse(const char *text);
// The syntax-error report: error number 302 on the handle and the unexpected token.
void qp_yy_error(void);
