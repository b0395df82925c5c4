// Reference predicates of the classic language: REFERS TO and REFERRED BY, resolved along the
// data dictionary's references, or directly against an index of the named table.
#pragma once

#include "qpc_tree.h"

// The reference predicate being read (cleared by make_reference).
extern RefInfo tmp_ref_info;

// The head of the predicate: 301 REFERS TO or 300 REFERRED BY, the operand, the named table.
void ref_info_head(int kind, QpOperand *referrer, const char *table);
void ref_info_from(const char *name);
void ref_info_path(const char *name);
// An identifier as the operand of a reference: a column (combined ones as QpcCombCol) or a
// table (QpcRefTable); null after a report.
QpOperand *ref_ident_operand(const char *name);
// The conditions of the predicate in tmp_ref_info over the query; null after a report.
QpExprNode *make_reference(QpcQuery *query);
