// References, assignments and identifier extremes through the caller's callbacks, and the
// two kinds of `in` test.
#include "al_1/numbers.h"
#include "yy_1/yy_internal.h"

namespace yy {
// Passes references, assignments and extremes to process-wide function pointers, giving each
// callback copies of the operands to work on. Without a callback the answer is integer 0, with a
// message and expr_err set to -1. The `in` tests are chained through so_far: once one yields a
// nonzero result, later ones return it unchanged.
yy_setid_fn set_id = nullptr;
yy_getid_fn get_id = nullptr;
yy_extreme_fn minimum_value = nullptr;
yy_extreme_fn maximum_value = nullptr;
}  // namespace yy

namespace {

using namespace yy;

constexpr double TOLERANCE = 9e-7;

// What the expression sees of a callback's result: a text without pointer is empty.
yy_value checked(yy_value v) {
    // The empty text is a string literal, so nobody may write through this pointer.
    if (v.kind == YY_TEXT && v.text == nullptr) v.text = const_cast<char *>("");
    return v;
}

yy_value no_callback(const yy_value &ident) {
    yy_message("Unknown identifier '%s' in expression: value 0 assumed", ident.text != nullptr ? ident.text : "");
    expr_err = -1;
    return make_int(0);
}

}  // namespace

// A null argument leaves that callback as it was, so this function cannot remove one.
extern "C" void yy_set_setid_getid(yy_setid_fn set, yy_getid_fn get, yy_extreme_fn minimum, yy_extreme_fn maximum) {
    if (set != nullptr) yy::set_id = set;
    if (get != nullptr) yy::get_id = get;
    if (minimum != nullptr) yy::minimum_value = minimum;
    if (maximum != nullptr) yy::maximum_value = maximum;
}

extern "C" void yy_get_setid_getid(yy_setid_fn *set, yy_getid_fn *get) {
    if (set != nullptr) *set = yy::set_id;
    if (get != nullptr) *get = yy::get_id;
}

// Stores null as well, so a pair saved by yy_get_setid_getid comes back exactly, even when none
// was set. The extremes are not touched.
extern "C" void yy_restore_setid_getid(yy_setid_fn set, yy_getid_fn get) {
    yy::set_id = set;
    yy::get_id = get;
}

yy_value yy::reference(const yy_value &ref) {
    if (get_id == nullptr) return no_callback(ref);
    // The result starts as the reference itself, which is what remains if the callback writes
    // nothing.
    yy_value result = ref;
    yy_value described = ref;
    get_id(&result, &described);
    return checked(result);
}

yy_value yy::assign(const yy_value &target, const yy_value &value) {
    if (set_id == nullptr) return no_callback(target);
    yy_value t = target, v = value;
    set_id(&t, &v);
    // Returns the assigned value, not the copy that the callback could change.
    return value;
}

yy_value yy::extreme(bool maximum, const yy_value &ident) {
    yy_extreme_fn fn = maximum ? maximum_value : minimum_value;
    if (fn == nullptr) return no_callback(ident);
    yy_value result = ident;
    yy_value name{};
    name.kind = ident.kind;
    name.text = ident.text;
    fn(&result, &name);
    return checked(result);
}

yy_value yy::in_regexp(const yy_value &so_far, const yy_value &tested, const yy_value &pattern) {
    if (so_far.ival != 0) return so_far;
    if (tested.kind != YY_TEXT) {
        yy_message("Only strings expexted as regular expression");
        expr_err = -1;
        return make_int(0);
    }
    // The pattern's text pointer holds compiled step codes, not the expression's source.
    int matched = yy_expr_step(tested.text, reinterpret_cast<const yy_step_code *>(pattern.text));
    if (matched < 0) {
        yy_message("Regular expression too complex");
        expr_err = -1;
    }
    if (matched != 1) return make_int(0);
    // The start counts from 1, so even an empty match at the beginning is nonzero. "a*b" in
    // "xaaab" gives start 2 and length 4, packed as 2 + 4 * 65536 = 262146.
    uint32_t start = static_cast<uint32_t>(loc1 - tested.text) + 1;
    uint32_t length = static_cast<uint32_t>(loc2 - loc1);
    return make_int(static_cast<int32_t>(start | (length << 16)));
}

yy_value yy::in_range(const yy_value &so_far, const yy_value &tested, const yy_value &low, const yy_value &high) {
    if (so_far.ival != 0) return so_far;
    auto numeric = [](const yy_value &v) { return v.kind == YY_INTEGER || v.kind == YY_REAL; };
    if (!numeric(tested) || !numeric(low) || !numeric(high)) {
        yy_message("Only numerics expected in ranges");
        expr_err = -1;
        return make_int(0);
    }
    double v = value_to_double(tested);
    // Both limits belong to the range.
    bool holds =
        double_cmp(v, value_to_double(low), TOLERANCE) >= 0 && double_cmp(v, value_to_double(high), TOLERANCE) <= 0;
    return make_int(holds ? 1 : 0);
}
