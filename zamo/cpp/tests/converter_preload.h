// Test programs of the command server load the built converter library once by path, so
// that the program's by-name load finds it already in the process.
#pragma once

void preloadConverterLibrary();
