// INTERIM SEAM: the few runtime and SQL-kernel services the command server needs
// before their own branches land. Each declaration has the final name and signature;
// when the real one is merged, delete it here (and in pending_deps.cpp) and include
// the real header instead.
#pragma once

#include <string>

#include "mb/utft/UxsConvert.h"

extern "C" {
// Error texts of database error numbers (runtime configuration).
const char *kfxerrorstr(int number);
// Version texts: 0 first build identification field, 100 release-set version (runtime utilities).
const char *get_version(int selector);
// The version banner on standard error (runtime utilities).
void print_version(short brief);
// The installation root ($QVE) and the remote host of the installation (runtime configuration).
const char *get_qve(void);
const char *get_qve_rem(void);
// Converter binding status: 0 not loaded, 1 load attempted and failed, 2 bound (runtime binding).
int UxsConvertGetStatus(void);
}

// The SQL engine's exception (SQL kernel): SQLSTATE, native code, message.
class SQLException {
public:
    SQLException(const char *sqlState, int code, std::string message);
    const char *GetSQLState() const { return state_; }
    int GetKFXError() const { return code_; }
    const std::string &GetMessageText() const { return message_; }

private:
    char state_[6];
    int code_;
    std::string message_;
};
