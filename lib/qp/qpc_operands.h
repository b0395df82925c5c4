// Constant and host-variable operands that the parser makes.
#pragma once

#include "qpc_tree.h"

// A QpLong operand.
QpOperand *make_long_operand(int32_t value);
// The integer literal, negated when negative is set; outside the 32-bit range it is
// reported ("Integer constant '%s' out of range", error number 301) and null.
QpOperand *make_integer_operand(int negative, const char *digits);
// A QpDouble without digits or rounding given, negated when negative is set.
QpOperand *make_real_operand(int negative, const char *text);
// A QpString holding a copy of the text.
QpOperand *make_string_operand(const char *text);
// An operand of the kind pointing at the record.
QpOperand *make_pointer_operand(int kind, void *record);
