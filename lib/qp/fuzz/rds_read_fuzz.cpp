// Fuzz target of the stream image reader: the input is a set image from a driver, read into
// a reduced set and a fixed set; every row read back must come from checked bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "al_1/stream.h"
#include "qp/qp_trace.h"
#include "qp/rds.h"

namespace {

RDS *open_reduced() {
    static const RdsCol cols[] = {{RDS_LNG, RDS_VALUE, 0, 4, 0, 1},
                                  {RDS_VSTR, RDS_VALUE, 0, 10, 4, 1},
                                  {RDS_VRAW, RDS_VALUE, 0, 3, 14, 2},
                                  {RDS_SHT, RDS_VALUE, 0, 2, 20, 1}};
    return rds_open_io_rds(22, 0, cols, 4, 0, 0, nullptr);
}

RDS *open_fixed() {
    static const RdsCol cols[] = {{RDS_LNG, RDS_VALUE, 0, 4, 0, 1}, {RDS_STR, RDS_VALUE, 0, 4, 4, 1}};
    return rds_open(8, 8, 2, cols, 0, RDS_FIXED | RDS_INDEXED | RDS_STATUS, nullptr);
}

void read_all(RDS *set, const uint8_t *data, size_t size) {
    Stream *in = sopenFixedByteArray(const_cast<uint8_t *>(data), static_cast<long>(size), "r");
    if (in == nullptr) return;
    if (rds_read_from_sp(set, in) == 0) {
        std::vector<unsigned char> row(set->row_len);
        while (rds_get_seq(set, row.data()) == 0) {
        }
    }
    sclose(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static RDS *reduced = open_reduced();
    static RDS *fixed = open_fixed();
    read_all(reduced, data, size);
    read_all(fixed, data, size);
    rds_reset(reduced, 1);
    rds_reset(fixed, 1);
    return 0;
}
