// Candidate lists of installation files and a plain stdio open along them.
#include "al_1/qve_files.h"

#include <cerrno>

#include "al_1/file_names.h"
#include "al_1/qve_roots.h"

std::string qve_candidate_list(const std::string &name, bool local_only) {
    bool ignore_local = get_ignore_local_qve_files_flag() != 0 && !local_only;
    const char *remote = local_only ? nullptr : get_qve_rem();
    std::string list;
    auto add = [&list](const std::string &candidate) {
        if (!list.empty()) list += ';';
        list += candidate;
    };
    size_t begin = 0;
    while (begin <= name.size()) {
        size_t end = name.find(';', begin);
        std::string alternative = name.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (!alternative.empty()) {
            if (!ignore_local) add("${QVE}/" + alternative);
            if (remote != nullptr) add(std::string(remote) + "!${QVE}/" + alternative);
        }
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    return list;
}

FILE *open_exploded_file(const std::string &name, const char *mode, std::string *opened) {
    FnameExplodeContext context{};
    char candidate[FNAME_MAX];
    FILE *file = nullptr;
    while (file == nullptr && _explode_fname("open", ("{nolog}" + name).c_str(), candidate, 0, &context)) {
        if (opened != nullptr) *opened = candidate;
        if (std::string(candidate).find('!') != std::string::npos) continue;
        file = fopen(candidate, mode);
    }
    if (file != nullptr) errno = 0;
    return file;
}

FILE *open_installation_file(const std::string &name, bool local_only, std::string *opened) {
    std::string list = qve_candidate_list(name, local_only);
    if (list.empty()) return nullptr;
    return open_exploded_file(list, "r", opened);
}
