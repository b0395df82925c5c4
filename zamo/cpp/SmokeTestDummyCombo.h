// The self-test of library loading and of exceptions across the library boundary, run by
// `zamo -v` over the library "dummy_combo", and the interface of that library.
#pragma once

#include "al_1/mal.h"

// getExceptionThrower's object: each operation throws, from inside the library.
class DummyComboExceptionThrower {
public:
    virtual ~DummyComboExceptionThrower() = default;
    virtual void ThrowBadAlloc() = 0;        // std::bad_alloc
    virtual void ThrowSQLException() = 0;    // SQLException
    virtual void ThrowDivisionByZero() = 0;  // SQLExDEDivisionByZero
    // The SQL exception class of that name (the argument-less ones of the smoke test).
    virtual void ThrowSQLExceptionNamed(const char *className) = 0;
    virtual void ThrowKFXError() = 0;  // SQLExKFXError with error number 123
    // The message-carrying class of that name with the message.
    virtual void ThrowWithMessage(const char *className, const char *message) = 0;
};

extern "C" {

// dummy_combo_fun(unused, where the library reaches mal_strsave, a block it allocated with
// the program's allocator, an allocation id it reserved): 0 on success.
typedef int (*DummyComboFunFn)(int *unused, void **mal_strsave_address, void **block, MalId *id);
// A new thrower; the caller deletes it.
typedef DummyComboExceptionThrower *(*GetExceptionThrowerFn)(void);

// Does nothing unless KELO_LOADDUMMYCOMBO begins with "1"; then loads "dummy_combo", prints
// one PASS or FAIL line per step on standard output and ends the process with status 255 at
// the first failure.
void smoketest_dummy_combo(void);

}  // extern "C"
