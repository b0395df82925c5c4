// The statement module's one static object: the engine's out-of-memory handler while the
// process runs, and the release of the engine's process-wide objects at exit.
#pragma once

#include <new>

#include "sql/Common/SQLString.h"

class SQLProcessor {
public:
    SQLProcessor();
    SQLProcessor(const SQLProcessor &) = delete;
    SQLProcessor &operator=(const SQLProcessor &) = delete;
    ~SQLProcessor();

    // Sets kfx_errno 501, logs "Out of memory!" under "Memory" and throws std::bad_alloc.
    static void NewHandler();
    // "No more memory": the message of every out-of-memory diagnostic of the engine.
    static const SQLString &MemoryErrorText();

    // Releases of later layers run at exit: the text reader first, the agent client after
    // the statement cache; each may be left null.
    static void (*releaseTextReader)();
    static void (*releaseAgentClient)();

private:
    std::new_handler previous;
};

extern SQLProcessor sqlProcessor;
