// Command-style arguments of the compress interface: option letters and file names.
#include <cstdio>
#include <cstdlib>

#include "al_1/compress.h"

// Turns command-style arguments into flag bits, option bits and a list of file names. Letters may
// be joined behind one dash and act from left to right, so a later one can undo an earlier one.
// Both *flags and *options are updated rather than reset, so the caller must initialise them; the
// width bits already in *flags serve as the default code width.
extern "C" int parse_compress_arguments(int argc, char **argv, char **filelist, int *flags, int *options,
                                        char *message) {
    int width = *flags & COMPRESS_WIDTH_MASK;
    if (width == 0) width = lzw::kLargestWidth;
    *flags |= COMPRESS_BLOCK_MODE;
    int files = 0;
    message[0] = '\0';
    bool stop = false;
    for (int a = 1; a < argc && !stop; ++a) {
        const char *arg = argv[a];
        if (arg[0] != '-') {
            // At most argc - 1 names are stored, which leaves room for the closing null. A lone
            // "-" is not a name: it has no letters and is passed over.
            filelist[files++] = argv[a];
            continue;
        }
        bool value_taken = false;  // a 'b' value ends its argument
        for (const char *p = arg + 1; *p != '\0' && !stop && !value_taken; ++p) {
            switch (*p) {
                case 'C':
                    *flags &= ~COMPRESS_BLOCK_MODE;
                    break;
                case 'D':
                    *flags |= COMPRESS_DEBUG | COMPRESS_VERBOSE;
                    break;
                case 'F':
                case 'f':
                    *flags |= COMPRESS_FORCE;
                    break;
                case 'V':
                case 'v':
                    *options |= COMPRESS_OPT_VERSION;
                    // Ends the whole parse, not just this argument: later names and letters are
                    // not read, and the result is still 0.
                    stop = true;
                    break;
                case 'b':
                    if (p[1] != '\0') {
                        // The value is the rest of the argument or the next argument whole, so
                        // "-cb12" sets c and width 12, and nothing after the b is read as a
                        // letter.
                        width = atoi(p + 1);
                    } else if (a + 1 < argc) {
                        width = atoi(argv[++a]);
                    } else {
                        snprintf(message, COMPRESS_MESSAGE_SIZE, "Missing maxbits\n");
                        filelist[files] = nullptr;
                        return 1;
                    }
                    value_taken = true;
                    break;
                case 'c':
                    *flags |= COMPRESS_TO_STDOUT;
                    break;
                case 'd':
                    *options |= COMPRESS_OPT_DECOMPRESS;
                    break;
                case 'h':
                    *options |= COMPRESS_OPT_HELP;
                    stop = true;
                    break;
                case 'n':
                    *flags |= COMPRESS_NO_HEADER;
                    break;
                case 'q':
                    *flags &= ~COMPRESS_VERBOSE;
                    break;
                case 'u':
                    *flags |= COMPRESS_VERBOSE;
                    break;
                default:
                    snprintf(message, COMPRESS_MESSAGE_SIZE, "Unknown flag: '%c'; ", *p);
                    filelist[files] = nullptr;
                    return 1;
            }
        }
    }
    filelist[files] = nullptr;
    // A given width of 0, or text that is no number, ends up at the smallest width, while width
    // bits of 0 on entry mean the largest.
    if (width < lzw::kInitialWidth) width = lzw::kInitialWidth;
    if (width > lzw::kLargestWidth) width = lzw::kLargestWidth;
    *flags = (*flags & ~COMPRESS_WIDTH_MASK) | width;
    return 0;
}
