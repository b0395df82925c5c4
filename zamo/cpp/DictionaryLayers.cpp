// The database client starts the data dictionary through its layer table: zamo, which
// links the dictionary, fills in the two entries.
#include "DictionaryLayers.h"

#include "dbc/dbc_layers.h"
#include "qpd/dd_load.h"

void InstallDictionaryLayers() {
    dbc_layers.init_local_dd = [](void *) {
        init_local_dd();
        return 0;
    };
    dbc_layers.init_dd_mode = init_dd_mode;
}
