// Fuzz target of the view answer reader: the input is a driver's answer to a view message,
// read into a view of four columns; the reader either fills the view or reports a broken
// answer, and never reads or writes past the answer, the area or the set.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "al_1/stream.h"
#include "qp/qpc_view_messages.h"
#include "qp/rds.h"

namespace {

RDS *open_result() {
    static const RdsCol cols[] = {{RDS_LNG, RDS_VALUE, 0, 4, 0, 1},
                                  {RDS_VSTR, RDS_VALUE, 0, 10, 4, 1},
                                  {RDS_DBL, RDS_VALUE, 0, 8, 14, 1},
                                  {RDS_VRAW, RDS_VALUE, 0, 3, 22, 2}};
    return rds_open_io_rds(28, 0, cols, 4, 0, 0, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static RDS *result = open_result();
    DbView view{};
    view.result = result;
    view.result_state = DBV_READY;
    view.send_state = DBV_FETCHING;
    unsigned char area[DBV_DD_AREA_SIZE];
    Stream *in = sopenFixedByteArray(const_cast<uint8_t *>(data), static_cast<long>(size), "r");
    if (in == nullptr) return 0;
    if (tolvani_qpc_from_server(&view, area, in) == 0 && view.result_state != DBV_READY) {
        std::vector<unsigned char> row(result->row_len);
        rds_start_get_seq(result);
        while (rds_get_seq(result, row.data()) == 0) {
        }
    }
    sclose(in);
    rds_reset(result, 1);
    return 0;
}
