// The loader's four dlopen calls on Windows, over LoadLibraryEx and GetProcAddress.
#pragma once

#define RTLD_NOW 0
#define RTLD_GLOBAL 0

void *dlopen(const char *path, int flags);
void *dlsym(void *handle, const char *name);
int dlclose(void *handle);
// The text of the last failure, as dlerror; null when there was none since the last call.
const char *dlerror(void);
