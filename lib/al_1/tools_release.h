// The release of the installation's development tools package and the three release-level
// questions asked of it (Tolvani < Vorne < Tarvek).
#pragma once

// The tools object whose package directory names the tools release.
constexpr const char *TOOLS_OBJECT = "okqiex1287";
// Thresholds of the three levels and the prefix of old releases that reach none of them;
// identifiers are tools package directory names (package code, version, variant).
constexpr const char *TOOLS_TOLVANI = "okq60a";
constexpr const char *TOOLS_VORNE = "okq62a";
constexpr const char *TOOLS_TARVEK = "okq64a";
constexpr const char *TOOLS_LEGACY_PREFIX = "okqv0";

extern "C" {

const char *determine_tools_pVRC(void);
const char *get_DT_version(void);
int determine_DT_version(void);
int _determine_DT_version(const char *identifier);
int set_DT_version(const char *identifier);
int is_GTEQ_Tolvani(void);
int is_GTEQ_Vorne(void);
int is_GTEQ_Tarvek(void);

}  // extern "C"
