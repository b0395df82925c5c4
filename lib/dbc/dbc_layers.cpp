// What each outside layer's call does while that layer has nothing to do.
#include "dbc/dbc_layers.h"

#include "qpd/qpd.h"

namespace {

int none() { return 0; }
void nothing() {}
int noneWithRecord(kfx_transaction *, int, int) { return 0; }

}  // namespace

DbcLayers dbc_layers = {
    none,
    none,
    [](const char *, int) {},
    [](const char *, int) {},
    [](int) {},
    [](_kfx_server *) {},
    [](int, int, int, int) {},
    [](int, int, int, int) {},
    [](const char *) { return 0; },
    noneWithRecord,
    none,
    noneWithRecord,
    [](kfx_transaction *, int, const char *) { return 0; },
    [](kfx_transaction *) { return 0; },
    [](_kfx_session *) { return 0; },
    [](_kfx_session *) { return 0; },
    [](int) {},
    none,
    [](_kfx_session *) {},
    [](_kfx_server *) {},
    [](_kfx_session *) { return 0; },
    [](_kfx_session *) {},
    nothing,
};

DbcDictionary dbc_dictionary = {
    [](const char *, const char *) { return -1; },
    [](const char *, const char *, const void *, int, yy_value *) { return -1; },
};

extern "C" void dbc_use_data_dictionary(void) {
    dbc_dictionary.column_flags = dd_column_flags;
    dbc_dictionary.column_value = dd_column_value;
}
