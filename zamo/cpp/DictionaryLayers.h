// The data dictionary as the database client's start-up reaches it.
#pragma once

// Installs the dictionary's start-up calls (the local dictionary and its loading mode)
// into the database client's layer table; once is enough, more is harmless.
void InstallDictionaryLayers();
