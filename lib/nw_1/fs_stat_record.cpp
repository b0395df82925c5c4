// Reader and writer of the file-server protocol's stat record.
#include <cstdint>
#include <cstring>

#include "al_1/stream.h"
#include "nw_1/fs_protocol.h"

// Both functions walk the same fixed sequence of two- and four-byte fields, one from struct stat
// to the stream and one back. The record carries no tags or length, so a change of order or width
// in one needs the same change in the other.
int fs_write_stat(Stream *out, const struct stat &st) {
    int rc = w_short(out, static_cast<int>(st.st_mode & 0xffff));
    rc |= w_bu4(out, static_cast<uint32_t>(st.st_ino));
    rc |= w_bu4(out, static_cast<uint32_t>(st.st_dev));
    rc |= w_bu4(out, 0);
    rc |= w_short(out, static_cast<int>(st.st_nlink & 0xffff));
    rc |= w_bu4(out, st.st_uid);
    rc |= w_bu4(out, st.st_gid);
    rc |= w_bu4(out, static_cast<uint32_t>(st.st_size));
    rc |= w_bu4(out, static_cast<uint32_t>(st.st_atime));
    rc |= w_bu4(out, static_cast<uint32_t>(st.st_mtime));
    rc |= w_bu4(out, static_cast<uint32_t>(st.st_ctime));
    return rc == 0 ? 0 : -1;
}

int fs_read_stat(Stream *in, struct stat *st) {
    memset(st, 0, sizeof *st);
    st->st_mode = static_cast<mode_t>(r_short(in) & 0xffff);
    st->st_ino = static_cast<uint32_t>(r_long(in));
    st->st_dev = static_cast<uint32_t>(r_long(in));
    (void)r_long(in);
    st->st_nlink = static_cast<decltype(st->st_nlink)>(r_short(in) & 0xffff);
    st->st_uid = static_cast<uint32_t>(r_long(in));
    st->st_gid = static_cast<uint32_t>(r_long(in));
    // The cast to unsigned keeps a value such as 3000000000 positive where a signed 32-bit reading
    // would make it negative.
    st->st_size = static_cast<uint32_t>(r_long(in));
    st->st_atime = static_cast<uint32_t>(r_long(in));
    st->st_mtime = static_cast<uint32_t>(r_long(in));
    st->st_ctime = static_cast<uint32_t>(r_long(in));
    // No single read is checked; a short record shows only in these flags, and st may then be
    // partly filled.
    return (in->flags & (SF_ERROR | SF_EOF)) ? -1 : 0;
}
