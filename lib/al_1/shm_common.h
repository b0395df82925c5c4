// What both builds of the shared-memory module share.
#pragma once

#include <string>

// The parameter files of the two modes.
constexpr const char *kShmParamFile = "shm_param";
constexpr const char *kShmConfigFile = "shm_config";

// True while link_shm_nolog runs: the module logs nothing.
bool &shm_quiet();
// Logs under the module's category unless a quiet link is in progress.
void shm_log(const char *file, int line, int flags, const char *format, ...) __attribute__((format(printf, 4, 5)));
#define SHM_LOG(flags, ...) shm_log(__FILE__, __LINE__, (flags), __VA_ARGS__)
// The area's parameter file: "<root>/lib/shm_param" in compatibility mode, else
// "<root>/lib/shm_config"; its path gives the area's key.
std::string shm_param_path();
