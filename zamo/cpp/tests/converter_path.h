// Test programs of the command server find the converter library built beside them: the
// program looks it up by name along the library path, which includes LD_LIBRARY_PATH.
#pragma once

void useBuiltConverterLibrary();
