// What the Windows tests of private files read back: a file's owner and access list as the
// system keeps them.
#pragma once

#include <string>

namespace zamo_test {

// Whether the user owns the file, and whether its list is protected from its folder's and
// grants the user alone.
struct FileAccess {
    bool ownedByUser = false, protectedList = false, userAlone = false;
};

FileAccess accessOf(const std::string &path);

// Whether files in the folder keep the access list they are given: Wine answers every file
// with a list made from its Unix mode.
bool keepsAccessLists(const std::string &folder);

// The file is the user's and, where lists are kept, lets in the user alone (gtest checks).
void expectOwnerOnly(const std::string &path);

}  // namespace zamo_test
