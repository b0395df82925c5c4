// Handles of the procedural SQL interface and the set of those alive, which every call checks
// before it reads a handle.
#include "sql/Legacy/QPCStatement.h"

#include <cstring>
#include <unordered_set>

namespace {

std::unordered_set<const QPCStatement *> &liveHandles() {
    // Never destroyed: handles may be closed by destructors that run at process exit.
    static auto *handles = new std::unordered_set<const QPCStatement *>;
    return *handles;
}

}  // namespace

QPCStatement::QPCStatement() { liveHandles().insert(this); }

QPCStatement::~QPCStatement() {
    liveHandles().erase(this);
    delete statement;
    delete[] tableParameters;
    delete[] parameters;
    delete[] selectItems;
    delete[] resultColumns;
    delete[] errorText;
    magic = kDestroyed;
}

Bool QPCStatement::IsLive(const QPCStatement *handle) { return liveHandles().count(handle) != 0; }

void QPCStatement::SetError(int number, const char *text) {
    delete[] errorText;
    errorText = nullptr;
    errorNumber = number;
    if (text) {
        const size_t length = std::strlen(text);
        errorText = new char[length + 1];
        std::memcpy(errorText, text, length + 1);
    }
}
