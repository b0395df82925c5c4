// Type rules of classic operands: qp types from operand kinds and dictionary column types,
// compatibility of two operands, arithmetic, indexing and enumeration constants. Errors go
// through sql_error, which counts them and so fails the parse.
#pragma once

#include "qpc_tree.h"

// The type description: "[STRING]", "[NUMBER]", "[UNKNOWN]", "[COMBINED]", else "??".
const char *qp_type_name(int type);
// The folded qp type of an operand (null: unknown).
int get_qp_type(const QpOperand *operand);
// Fine qp type and operand kind of a dictionary column type.
int kfxtype_to_type(int dd_type);
int kfxtype_to_qpctype(int dd_type);
// 1 when the operands may be compared, else 0 (reported when report is set); an unknown
// host variable takes the type of the other side.
int qpc_type_check(QpOperand *a, QpOperand *b, int report);
int qpc_type_operand(QpOperand *a, QpOperand *b, int report);
// The elements that a combined operand (QpcCombined or QpcCombCol) compares pairwise; null for
// any other operand.
QpOperandList *combined_list(const QpOperand *op);
bool is_combined(const QpOperand *op);
// The qp type of an indexing sub-expression, 0 after an error.
int chk_indexing(QpcSubexprRec *indexing);
// Resolves an enumeration constant against a column (null: none): 0, or 1 after an error.
int define_enum(_dd_column *column, QpOperand *operand);
// A QpSubexpr operand of the two operands under a binary operator 150-158; null when
// memory is refused. A type error is reported and leaves the result type 1.
QpOperand *make_sub_expr(QpOperand *first, QpOperand *second, int oper);
