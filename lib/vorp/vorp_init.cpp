// Start-up: the three resources, the process start record, the template and the file.
#include <cstdlib>
#include <string>

#include "al_1/mal.h"
#include "al_1/resources.h"
#include "vorp/vorp_io.h"
#include "vorp/vorp_process.h"

namespace {

constexpr uint32_t kText = RES_STRING | RES_ENVVAR | RES_LITERAL | RES_CHANGEABLE;

VorpProcess &p = vorp_process();

// The order matters: init and vorp_file_name reach vorplog as row 0 and vorp as row 1.
AlResource vorp_info[] = {
    {"vorplog", &p.vorplog, kText, 0, "", nullptr, nullptr, change_res_vorplog},
    {"vorp", &p.vorp, kText, 0, "", nullptr, nullptr, change_res_vorp},
    {"vorp_html", &p.vorp_html, RES_INT | RES_ENVVAR, 0, "1", nullptr, nullptr, nullptr},
    {nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
};

AlResource &row(int index) { return vorp_info[index]; }

// A copy in the resource's variable; earlier copies may still be referenced.
void store(char *&variable, const char *text) {
    // When the copy fails the variable keeps its earlier value.
    if (char *copy = mal_strsave(text, MAL_DEFAULT | MAL_FREEABLE, 0)) variable = copy;
}

// Does nothing unless the log is open for appending. vorp_proc_exit must come first, as
// vorp_io_exit closes the descriptor and resets the mode.
void doAtExit() {
    if (vorp_io().mode != VORP_IO_APPENDING) return;
    vorp_proc_exit();
    vorp_io_exit();
}

// The database client's resource files, as its own resources are loaded.
void loadResources() {
    al_load_specified_res("lib/defaults/db_resource", vorp_info);
    al_load_specified_res("lib/defaults/logging", vorp_info);
    const char *own = std::getenv("USR_DBC_RES");
    if (own != nullptr && *own != '\0') al_load_specified_res((std::string("@") + own).c_str(), vorp_info);
    al_add_resources(vorp_info);
}

// The flag is set before the work, so a nested or later call returns at once. The first of the two
// initiate functions therefore decides between writing and read-only.
int init(bool writing) {
    if (p.initialised) return 0;
    p.initialised = true;
    loadResources();
    // Storing the default path makes vorp_get_file_name report the file really used.
    if (p.vorplog == nullptr || *p.vorplog == '\0') store(p.vorplog, vorp_default_path().c_str());
    // The start record is kept pending while process records are switched off.
    if (writing)
        vorp_make_start_record(vorp_get_state(VORP_PROC) == 0);
    else
        row(1).change = nullptr;
    // Called directly, so the template is handled once even when the row has just lost its change
    // function.
    change_res_vorp();
    // With no file open yet this opens nothing and only runs the logfile_changed callback.
    change_res_vorplog();
    return 0;
}

}  // namespace

// atexit runs a function once for each registration, so the flag keeps doAtExit from running
// twice.
void vorp_register_exit_writer() {
    if (p.exit_writer) return;
    p.exit_writer = true;
    std::atexit(doAtExit);
}

void vorp_store_template(const char *text) { store(p.vorp, text); }

extern "C" int vorp_initiate(void) { return init(true); }
extern "C" int vorp_initiate_readonly(void) { return init(false); }

extern "C" void vorp_file_name(const char *path) {
    AlResource &log = row(0);
    // After start-up the change goes through the resource system. Before it, the value is stored
    // and the change function called by hand. Null counts as an empty path.
    if (p.initialised)
        al_updres_by_res(&log, path != nullptr ? path : "", '=', 0);
    else {
        store(p.vorplog, path != nullptr ? path : "");
        change_res_vorplog();
    }
}
