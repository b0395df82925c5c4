// The library of zamo's smoke test: dummy_combo_fun works with the program's allocator and
// getExceptionThrower's object throws the SQL engine's exceptions from inside the library.
// DUMMY_COMBO_OWN_STRSAVE builds the failing variant, which reports a mal_strsave of its own.
#include <cstring>
#include <new>

#include "SmokeTestDummyCombo.h"
#include "sql/Exception/SQLExDataException.h"
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/Exception/SQLExKFXError.h"
#include "sql/Exception/SQLExKelo.h"

#ifdef _WIN32
// The program's function, as its import slot holds it: the library's own name for it is a stub
// that jumps there.
extern "C" void *__imp_mal_strsave;
#endif

namespace {

#ifdef DUMMY_COMBO_OWN_STRSAVE
char *own_strsave(const char *, int, MalId) { return nullptr; }
#endif

template <class E>
void raiseIf(const char *name, const char *wanted) {
    if (std::strcmp(name, wanted) == 0) throw E();
}

template <class E>
void raiseIf(const char *name, const char *wanted, const char *message) {
    if (std::strcmp(name, wanted) == 0) throw E(SQLString(message));
}

class Thrower : public DummyComboExceptionThrower {
public:
    void ThrowBadAlloc() override { throw std::bad_alloc(); }
    void ThrowSQLException() override { throw SQLException("HY000", 301); }
    void ThrowDivisionByZero() override { throw SQLExDEDivisionByZero(); }
    void ThrowSQLExceptionNamed(const char *name) override {
        raiseIf<SQLExCardinalityViolation>(name, "SQLExCardinalityViolation");
        raiseIf<SQLExDEDatetimeFieldOverflow>(name, "SQLExDEDatetimeFieldOverflow");
        raiseIf<SQLExDEDivisionByZero>(name, "SQLExDEDivisionByZero");
        raiseIf<SQLExDEStringDataRightTruncation>(name, "SQLExDEStringDataRightTruncation");
        raiseIf<SQLExDESubstringError>(name, "SQLExDESubstringError");
        raiseIf<SQLExDETrimError>(name, "SQLExDETrimError");
        raiseIf<SQLExDEStringDataLengthMismatch>(name, "SQLExDEStringDataLengthMismatch");
        raiseIf<SQLExFileIOError>(name, "SQLExFileIOError");
        raiseIf<SQLExInvalidParameterType>(name, "SQLExInvalidParameterType");
        raiseIf<SQLExZeroLengthRawBound>(name, "SQLExZeroLengthRawBound");
    }
    void ThrowKFXError() override { throw SQLExKFXError(123); }
    void ThrowWithMessage(const char *name, const char *message) override {
        raiseIf<SQLExUnknownNetWorkToken>(name, "SQLExUnknownNetWorkToken", message);
        raiseIf<SQLExUnsupported>(name, "SQLExUnsupported", message);
        raiseIf<SQLExReprepareRequested>(name, "SQLExReprepareRequested", message);
        raiseIf<SQLExInvalidExecTree>(name, "SQLExInvalidExecTree", message);
    }
};

}  // namespace

extern "C" {

int dummy_combo_fun(int *unused, void **mal_strsave_address, void **block, MalId *id) {
    *unused = 0;
#ifdef DUMMY_COMBO_OWN_STRSAVE
    *mal_strsave_address = reinterpret_cast<void *>(&own_strsave);
#elif defined(_WIN32)
    *mal_strsave_address = __imp_mal_strsave;
#else
    *mal_strsave_address = reinterpret_cast<void *>(&mal_strsave);
#endif
    *block = mal_strsave("allocated in dummy_combo", MAL_DEFAULT | MAL_FREEABLE, 0);
    *id = mal_reserve_id(0, 1024, nullptr, "dummy_combo");
    if (*block == nullptr || *id == 0) return 1;
    return mal_allocater(100, MAL_ID, *id) != nullptr ? 0 : 1;
}

DummyComboExceptionThrower *getExceptionThrower(void) { return new Thrower; }

}  // extern "C"
