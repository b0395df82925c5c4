// Entry points for loaded libraries: the overleap_ forms with a source position, the mem_
// interface, and the list that keeps every allocator entry point exported.
#include <cstdarg>
#include <string_view>

#include "al_1/mal_report.h"
#include "al_1/mal_state.h"

extern "C" {

// In the overleap_ forms the two unnamed leading parameters, the source position, are accepted and
// dropped; the rest goes on to the plain entry point, which therefore behaves the same for both
// kinds of caller.
MalId overleap_mal_reserve_id(const char *, int, MalId id, long block_size, MalColorNameFn color_name,
                              const char *format, ...) {
    va_list args;
    va_start(args, format);
    // The arguments of one variadic function cannot be handed to another as they stand, so the
    // va_list form is called, between va_start and va_end.
    MalId result = mal_reserve_id_v(id, block_size, color_name, format, args);
    va_end(args);
    return result;
}

void *overleap_mal_allocater(const char *, int, long len, int flags, MalId id, mal_group *group) {
    return mal_allocater(len, flags, id, group);
}
void *overleap_mal_allocater_c(const char *, int, int colour, long len, int flags, MalId id, mal_group *group) {
    return mal_allocater_c(colour, len, flags, id, group);
}
// When the block is bad, the check in mal_free names its own place in mal_core.cpp, not the
// position passed here.
void overleap_mal_free(const char *, int, void *p) { mal_free(p); }
int overleap_mal_free_id(const char *, int, MalId id) { return mal_free_id(id); }
int overleap_mal_reset_id(const char *, int, MalId id) { return mal_reset_id(id); }
// The result may be a different pointer, in which case p has been freed. A null p allocates; a
// negative len gives null and leaves p as it was.
void *overleap_mal_realloc(const char *, int, void *p, long len) { return mal_realloc(p, len); }
char *overleap_mal_strsave(const char *, int, const char *s, int flags, MalId id) { return mal_strsave(s, flags, id); }
char *overleap_mal_strsave_c(const char *, int, int colour, const char *s, int flags, MalId id) {
    return mal_strsave_c(colour, s, flags, id);
}
void *overleap_mal_memsave(const char *, int, const void *p, long len, int flags, MalId id) {
    return mal_memsave(p, len, flags, id);
}
void *overleap_mal_memsave_c(const char *, int, int colour, const void *p, long len, int flags, MalId id) {
    return mal_memsave_c(colour, p, len, flags, id);
}
// Goes through mem_alloc, so the block is always freeable and chosen by id; the caller cannot pass
// flags.
void *overleap_mem_alloc(const char *, int, long len, MalId id, int colour) { return mem_alloc(len, id, colour); }
MalId overleap_mem_alloc_id(const char *, int, const char *description, long block_size) {
    return mem_alloc_id(description, block_size);
}
void overleap_mem_free(const char *, int, void *p) { mem_free(p); }
int overleap_mem_free_id(const char *, int, MalId id) { return mem_free_id(id); }
int overleap_mem_reset_id(const char *, int, MalId id) { return mem_reset_id(id); }

// These three do nothing; they exist so that a lookup by name succeeds.
void cntr_overleap(void) {}
void put_cntr_overleap_on(void) {}
void put_cntr_overleap_off(void) {}

MalId mem_alloc_id(const char *description, long block_size) {
    // Null is sorted out first, because building a string_view from a null pointer is undefined.
    if (!description) return mal_reserve_id(0, block_size, nullptr, nullptr);
    // A literal description: a '%' in it is text, not a conversion.
    if (std::string_view(description) == "xml:") return mal_reserve_id(0, block_size, nullptr, "xml:");
    return mal_reserve_id(0, block_size, nullptr, "%s", description);
}
int mem_reset_id(MalId id) { return mal_reset_id(id); }
int mem_free_id(MalId id) { return mal_free_id(id); }
// colour comes last here but first in mal_allocater_c. Only its low four bits count, so 17 is
// booked as colour 1. MAL_FREEABLE gives the block the header that mem_free needs, and lets a len
// of 0 still yield a block; a negative len yields null.
void *mem_alloc(long len, MalId id, int colour) { return mal_allocater_c(colour, len, MAL_ID | MAL_FREEABLE, id); }
// Null is accepted and does nothing.
void mem_free(void *p) { mal_free(p); }
// A fixed answer: nothing is inspected, so the 1 from here and from mem_p_valid proves nothing
// about leaks or about the pointer.
int mem_all_ids_freed(void) { return 1; }
int mem_p_valid(void *) { return 1; }
// Always 0, whatever is allocated, as is mem_size_allocated_on_id. The real figures are kept per
// group in its colour statistics.
long mem_size_allocated(void) { return 0; }
long mem_size_allocated_on_id(MalId) { return 0; }
// This and the four functions after it hand arg back unchanged, without walking or checking
// blocks.
void *mem_for_all_blocks(void *arg) { return arg; }
void *mem_all_blocks_ok(void *arg) { return arg; }
void *mem_p_in_block(void *arg) { return arg; }
void *SQLNewGetMemoryFunctions(void *arg) { return arg; }
void *SQLNewSetMemoryFunctions(void *arg) { return arg; }

// A null entry ends the table, so a reader needs no count. mal_core.cpp refers to it through
// keep_exported_entry_points, and each address here in turn makes its function part of the link.
// An entry point that is found only by name has to be added here, or the linker may leave it out
// when nothing else refers to it.
void *list_of_alloc_symbols[] = {
    reinterpret_cast<void *>(&mal_reserve_id),
    reinterpret_cast<void *>(&mal_allocater),
    reinterpret_cast<void *>(&mal_allocater_c),
    reinterpret_cast<void *>(&MAL_SET_COLOR),
    reinterpret_cast<void *>(&mal_free),
    reinterpret_cast<void *>(&mal_realloc),
    reinterpret_cast<void *>(&mal_strsave),
    reinterpret_cast<void *>(&mal_strsave_c),
    reinterpret_cast<void *>(&new_char_string),
    reinterpret_cast<void *>(&new_uchar_string),
    reinterpret_cast<void *>(&mal_memsave),
    reinterpret_cast<void *>(&mal_memsave_c),
    reinterpret_cast<void *>(&mal_free_id),
    reinterpret_cast<void *>(&mal_reset_id),
    reinterpret_cast<void *>(&mal_change_block_size_of_id),
    reinterpret_cast<void *>(&mal_id_is_in_use),
    reinterpret_cast<void *>(&malloc_totals),
    reinterpret_cast<void *>(&mal_collect_garbage),
    reinterpret_cast<void *>(&mal_set_m_help_callbacks),
    reinterpret_cast<void *>(&set_alloc_error_hook),
    reinterpret_cast<void *>(&set_alloc_error_hook_xmlhand),
    reinterpret_cast<void *>(&g_al_alloc_setloc),
    reinterpret_cast<void *>(&m_help_ex),
    reinterpret_cast<void *>(&overleap_m_help),
    reinterpret_cast<void *>(&m_help_hook),
    reinterpret_cast<void *>(&m_help_hook_std),
    reinterpret_cast<void *>(&m_color_get_color),
    reinterpret_cast<void *>(&overleap_mal_reserve_id),
    reinterpret_cast<void *>(&overleap_mal_allocater),
    reinterpret_cast<void *>(&overleap_mal_allocater_c),
    reinterpret_cast<void *>(&overleap_mal_free),
    reinterpret_cast<void *>(&overleap_mal_free_id),
    reinterpret_cast<void *>(&overleap_mal_reset_id),
    reinterpret_cast<void *>(&overleap_mal_realloc),
    reinterpret_cast<void *>(&overleap_mal_strsave),
    reinterpret_cast<void *>(&overleap_mal_strsave_c),
    reinterpret_cast<void *>(&overleap_mal_memsave),
    reinterpret_cast<void *>(&overleap_mal_memsave_c),
    reinterpret_cast<void *>(&overleap_mem_alloc),
    reinterpret_cast<void *>(&overleap_mem_alloc_id),
    reinterpret_cast<void *>(&overleap_mem_free),
    reinterpret_cast<void *>(&overleap_mem_free_id),
    reinterpret_cast<void *>(&overleap_mem_reset_id),
    reinterpret_cast<void *>(&cntr_overleap),
    reinterpret_cast<void *>(&put_cntr_overleap_on),
    reinterpret_cast<void *>(&put_cntr_overleap_off),
    reinterpret_cast<void *>(&mem_alloc_id),
    reinterpret_cast<void *>(&mem_reset_id),
    reinterpret_cast<void *>(&mem_free_id),
    reinterpret_cast<void *>(&mem_alloc),
    reinterpret_cast<void *>(&mem_free),
    reinterpret_cast<void *>(&mem_all_ids_freed),
    reinterpret_cast<void *>(&mem_p_valid),
    reinterpret_cast<void *>(&mem_size_allocated),
    reinterpret_cast<void *>(&mem_size_allocated_on_id),
    reinterpret_cast<void *>(&mem_for_all_blocks),
    reinterpret_cast<void *>(&mem_all_blocks_ok),
    reinterpret_cast<void *>(&mem_p_in_block),
    reinterpret_cast<void *>(&SQLNewGetMemoryFunctions),
    reinterpret_cast<void *>(&SQLNewSetMemoryFunctions),
    nullptr,
};

}  // extern "C"
