// File compression and expansion in the .Z format, command-style: an argument parser and a
// driver over a list of files (or standard input to standard output).
#pragma once

#include "al_1/lzw_format.h"

// Room the caller gives parse_compress_arguments for its message.
constexpr int COMPRESS_MESSAGE_SIZE = 80;

extern "C" {

// Answers whether an existing output file may be written; 'n' or 'N' skips the file.
typedef int (*CompressConfirm)(const char *output_name);

// Parses argv (program name first). File names go to filelist (room for argc entries,
// null-terminated). Returns 1 with a text in message on an argument error, else 0.
int parse_compress_arguments(int argc, char **argv, char **filelist, int *flags, int *options, char *message);

// Compresses (or with mode bit COMPRESS_OPT_DECOMPRESS expands) each file of the list,
// stopping at the first that does not succeed; a null list works from standard input to
// standard output. Returns a CompressResult.
int process_compress_filelist(char **filelist, int flags, int mode, CompressConfirm confirm);

// The output file name of the last file processed, or null.
const char *get_ofile(void);

}  // extern "C"
