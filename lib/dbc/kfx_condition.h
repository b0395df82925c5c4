// Compiling and evaluating the row conditions of permission entries.
#pragma once

#include <string>

struct yy_value;

struct CompiledCondition {
    void *code;  // the compiled condition (owned by the caller), or null
    enum Status { ok, no_memory, syntax, cdf_column } status;
    std::string column;  // the CDF column named
};

// Compiles the condition of an entry on the table; a syntax error found only at evaluation
// still compiles (the condition then matches no row).
CompiledCondition kfx_compile_condition(const char *table, const char *text);

extern "C" {
void kfx_free_condition(void *code);
// The identifier resolvers the evaluation calls for column names of the current row.
void kfx_c_yy_getid(yy_value *result, yy_value *ref);
void kfx_yy_getid(yy_value *result, yy_value *ref);
}
