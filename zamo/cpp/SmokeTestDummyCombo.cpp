// The dummy_combo smoke test: the library reaches the program's allocator and hands back
// memory the program frees, and exceptions thrown inside it are caught here as their own
// classes and as SQLException.
#include "SmokeTestDummyCombo.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "FatalExit.h"
#include "al_1/shared_library.h"
#include "sql/Exception/SQLExDataException.h"
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/Exception/SQLExKFXError.h"
#include "sql/Exception/SQLExKelo.h"
#include "sql/Exception/SQLException.h"

namespace {

// Each repeat prints two characters, so a rule is 40 * 2 = 80 columns wide.
constexpr int kRuleRepeats = 40;
// Has to equal the number the library puts into its SQLExKFXError; kfxErrorReadBack compares the
// two.
constexpr int kExpectedKFXError = 123;

void rule() {
    for (int i = 0; i < kRuleRepeats; ++i) std::fputs("-+", stdout);
    std::fputc('\n', stdout);
}

// Leaves the line open, padded to 65 columns, for the PASS or FAIL that follows. A longer text is
// not cut, it only pushes the colon to the right.
void label(const char *text) { std::printf("%-65s : ", text); }

// A failed step ends the process; the lines so far tell which. The exit is the test's
// answer, not a lost connection: no fatal message follows on standard output.
[[noreturn]] void stopFailed() {
    // Flushed first, so the report is out before exit runs the registered handlers.
    std::fflush(stdout);
    _exitIsUnexpected = 0;
    // A POSIX parent sees only the low eight bits of the status, so -1 arrives as 255.
    std::exit(-1);
}

// Never returns, which is why the switch cases in exceptions() that call it need no break.
[[noreturn]] void fail(const std::string &text) {
    std::printf("FAIL: %s\n", text.c_str());
    stopFailed();
}

void pass() { std::fputs("PASS\n", stdout); }

// Returns only when ok holds, so callers use the pointer they have just checked without testing it
// again.
void check(bool ok) {
    if (!ok) {
        std::fputs("FAIL\n", stdout);
        stopFailed();
    }
    pass();
}

// Nothing and Otherwise stay apart so that the report can tell a missing throw from an exception
// whose class did not match.
enum class Caught { Nothing, AsWanted, Otherwise };

// Callers name E, and Raise is deduced from the lambda. The handler also takes classes derived
// from E: a thrown SQLExDEDivisionByZero gives AsWanted for E = SQLException. Whatever else raise
// throws ends in the second handler, so no exception leaves this function.
template <class E, class Raise>
Caught catchAs(Raise raise) {
    try {
        raise();
    } catch (const E &) {
        return Caught::AsWanted;
    } catch (...) {
        return Caught::Otherwise;
    }
    return Caught::Nothing;
}

// Empty when raise throws E, caught once as E and once as SQLException; else the failure.
template <class E, class Raise>
std::string recognised(const std::string &name, Raise raise) {
    // raise runs once here and once more for the SQLException check, so it must throw the same
    // exception on every call.
    Caught own = catchAs<E>(raise);
    if (own == Caught::Nothing) return "no " + name + " exception was caught";
    if (own == Caught::Otherwise) return "exception " + name + " was not recognized";
    if (catchAs<SQLException>(raise) != Caught::AsWanted)
        return "exception " + name + " was not recognized as a SQLException";
    return "";
}

// The name picks the class the library throws and E the class expected here, so both must mean the
// same class in a table row.
template <class E>
std::string throwsNamed(DummyComboExceptionThrower &thrower, const char *name) {
    return recognised<E>(name, [&] { thrower.ThrowSQLExceptionNamed(name); });
}

// A plain function pointer lets instantiations for different classes share one table and one loop.
struct NamedClass {
    const char *name;
    std::string (*check)(DummyComboExceptionThrower &thrower, const char *name);
};

const NamedClass kPlainClasses[] = {
    {"SQLExCardinalityViolation", throwsNamed<SQLExCardinalityViolation>},
    {"SQLExDEDatetimeFieldOverflow", throwsNamed<SQLExDEDatetimeFieldOverflow>},
    {"SQLExDEDivisionByZero", throwsNamed<SQLExDEDivisionByZero>},
    {"SQLExDEStringDataRightTruncation", throwsNamed<SQLExDEStringDataRightTruncation>},
    {"SQLExDESubstringError", throwsNamed<SQLExDESubstringError>},
    {"SQLExDETrimError", throwsNamed<SQLExDETrimError>},
    {"SQLExDEStringDataLengthMismatch", throwsNamed<SQLExDEStringDataLengthMismatch>},
    {"SQLExFileIOError", throwsNamed<SQLExFileIOError>},
    {"SQLExInvalidParameterType", throwsNamed<SQLExInvalidParameterType>},
    {"SQLExZeroLengthRawBound", throwsNamed<SQLExZeroLengthRawBound>},
};

// Throws three times in all: twice inside recognised and once more to read the text.
template <class E>
std::string carriesMessage(DummyComboExceptionThrower &thrower, const char *name, const char *message) {
    auto raise = [&] { thrower.ThrowWithMessage(name, message); };
    std::string failure = recognised<E>(name, raise);
    if (!failure.empty()) return failure;
    std::string got;
    try {
        // Only E is handled here. That is enough because recognised has just seen this raise throw
        // an E.
        raise();
    } catch (const E &e) {
        // got holds its own copy, since the exception object is gone once the handler ends.
        got = e.GetMessageText()->GetString();
    }
    if (got != message)
        return std::string("Exception ") + name + ": Unexpected message text '" + got + "', expected '" + message + "'";
    return "";
}

struct MessageClass {
    const char *name;
    const char *message;
    std::string (*check)(DummyComboExceptionThrower &thrower, const char *name, const char *message);
};

const MessageClass kMessageClasses[] = {
    {"SQLExUnknownNetWorkToken", "unknown network token", carriesMessage<SQLExUnknownNetWorkToken>},
    {"SQLExUnsupported", "unsupported construction", carriesMessage<SQLExUnsupported>},
    {"SQLExReprepareRequested", "reprepare requested", carriesMessage<SQLExReprepareRequested>},
    {"SQLExInvalidExecTree", "invalid exec tree", carriesMessage<SQLExInvalidExecTree>},
};

std::string kfxErrorReadBack(DummyComboExceptionThrower &thrower) {
    auto raise = [&] { thrower.ThrowKFXError(); };
    std::string failure = recognised<SQLExKFXError>("SQLExKFXError", raise);
    if (!failure.empty()) return failure;
    // Starts at a value other than the expected 123, so a number that was never read cannot pass.
    int number = 0;
    try {
        raise();
    } catch (const SQLExKFXError &e) {
        number = e.GetKFXError();
    }
    if (number != kExpectedKFXError)
        return "Exception SQLExKFXError: Unexpected error code " + std::to_string(number) + ", expected " +
               std::to_string(kExpectedKFXError);
    return "";
}

void exceptions(void *library) {
    label("sli_fun_sym(getExceptionThrower)");
    auto get = reinterpret_cast<GetExceptionThrowerFn>(sli_fun_sym(library, "getExceptionThrower"));
    // A missing symbol leaves thrower null as well, so the one check below covers both the lookup
    // and the call.
    DummyComboExceptionThrower *thrower = get ? get() : nullptr;
    check(thrower != nullptr);

    label("throw exception (bad_alloc)");
    // Uses catchAs directly because recognised would also demand that the exception be an
    // SQLException, which bad_alloc is not.
    if (catchAs<std::bad_alloc>([&] { thrower->ThrowBadAlloc(); }) != Caught::AsWanted)
        fail("no bad_alloc exception was caught");
    pass();

    label("throw exception (SQLException)");
    if (std::string f = recognised<SQLException>("SQLException", [&] { thrower->ThrowSQLException(); }); !f.empty())
        fail(f);
    pass();

    // Shared by the next two steps, which report on separate lines the two catches that recognised
    // folds into one result.
    auto divide = [&] { thrower->ThrowDivisionByZero(); };
    label("throw exception (SQLExDEDivisionByZero)");
    switch (catchAs<SQLExDEDivisionByZero>(divide)) {
        case Caught::Nothing:
            fail("no SQLExDEDivisionByZero exception was caught");
        case Caught::Otherwise:
            fail("exception SQLExDEDivisionByZero was not recognized");
        case Caught::AsWanted:
            pass();
    }
    label("throw exception (SQLExDEDivisionByZero caught as SQLException)");
    switch (catchAs<SQLException>(divide)) {
        case Caught::Nothing:
            fail("no SQLException exception was caught");
        case Caught::Otherwise:
            fail("exception SQLExDEDivisionByZero was not recognized as a SQLException");
        case Caught::AsWanted:
            pass();
    }

    label("throw all SQL exceptions");
    std::string failure;
    // The first failure sticks: if the third row fails, the other seven rows, the KFX error and
    // the message classes are not called, and fail prints the third row's text. A single PASS
    // therefore stands for 10 + 1 + 4 = 15 classes.
    for (const NamedClass &c : kPlainClasses)
        if (failure.empty()) failure = c.check(*thrower, c.name);
    if (failure.empty()) failure = kfxErrorReadBack(*thrower);
    for (const MessageClass &c : kMessageClasses)
        if (failure.empty()) failure = c.check(*thrower, c.name, c.message);
    if (!failure.empty()) fail(failure);
    pass();
    // Must come before the caller's sli_close, because the destructor is reached through the
    // object's virtual table, which belongs to the library.
    delete thrower;
}

}  // namespace

extern "C" void smoketest_dummy_combo(void) {
    const char *enabled = std::getenv("KELO_LOADDUMMYCOMBO");
    // Only the first character counts: "1" and "10" run the test, while "0", an empty value or an
    // unset variable return without output.
    if (!enabled || enabled[0] != '1') return;
    std::fputs("\n\n", stdout);
    rule();
    std::fputs("Smoke test: Verify reverse-resolve and exceptions, using the DUMMY_COMBO shared library\n\n", stdout);

    label("sli_open()");
    void *library = sli_open("dummy_combo", nullptr);
    check(library != nullptr);

    label("sli_fun_sym(dummy_combo_fun)");
    auto fun = reinterpret_cast<DummyComboFunFn>(sli_fun_sym(library, "dummy_combo_fun"));
    check(fun != nullptr);

    label("dummy_combo_fun()");
    int unused = 0;
    // Null at first, so a library that does not fill it in fails the address comparison below.
    void *strsave = nullptr;
    void *block = nullptr;
    MalId id = 0;
    check(fun(&unused, &strsave, &block, &id) == 0);

    label("compare symbol mal_strsave with the shared library");
    // Equal addresses show that the library's reference was bound to the program's own mal_strsave
    // and not to a second copy.
    check(strsave == reinterpret_cast<void *>(&mal_strsave));

    label("free memory that was allocated in the shared library");
    // No result comes back to check; surviving the call is the evidence, hence the hedged PASS
    // text.
    mal_free(block);
    std::fputs("PASS (probably, the program did not crash or stop)\n", stdout);

    label("free memory id that was requested in the shared library");
    check(mal_free_id(id) == 0);

    exceptions(library);

    // Comes last, as everything obtained from the library, the thrower included, has been used and
    // released by now.
    sli_close(library);
    rule();
    std::fflush(stdout);
}
