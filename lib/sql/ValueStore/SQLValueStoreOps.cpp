// SQLValueStore: copying with and without a cast, concatenation, addition and the
// three-valued comparison.
#include <cmath>
#include <cstring>
#include <string>

#include "sql/Abort/SQLAbort.h"
#include "sql/Common/SQLEnumNames.h"
#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Type/SQLTruthValueLogic.h"
#include "sql/ValueStore/SQLValueStore.h"

namespace {
// Two's-complement wrap-around without signed overflow.
int32_t wrappingAdd(int32_t a, int32_t b) {
    // The sum is taken on unsigned values, where overflow is defined, and then cast back:
    // 2147483647 + 1 gives -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int64_t wrappingAdd(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// Widens an INTEGER and reads value.r for every other type. Compare calls it after its type check
// has left nothing but INTEGER and REAL.
double asDouble(const SQLValueStore *v) { return v->type == JSQL_INTEGER ? v->value.i : v->value.r; }

// Needs nothing but < from T and returns exactly -1, 0 or 1, so order(2, 5) is -1.
template <class T>
int order(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The order of two reals when NaN equals NaN and lies above every other number, as SQL
// databases order it; the plain < would make NaN equal to everything.
int orderReal(double a, double b) {
    const bool aNaN = std::isnan(a), bNaN = std::isnan(b);
    // With one NaN the result depends on its side: NaN against 5 gives 1, 5 against NaN gives -1,
    // and two NaNs give 0.
    if (aNaN || bNaN) return aNaN == bNaN ? 0 : (aNaN ? 1 : -1);
    return order(a, b);
}

// Orders byte strings by their common prefix first and by length second. The bytes 01 02 come
// before 01 02 00, because the two shared bytes match and 2 is less than 3. No padding is applied,
// unlike the STRING case in Compare.
int compareBytes(const SQLValueStore *a, const SQLValueStore *b) {
    const unsigned la = a->Length(), lb = b->Length();
    const unsigned shorter = la < lb ? la : lb;
    // memcmp must not be given a null pointer even for zero bytes, so an empty value skips the
    // call.
    const int bytes = shorter == 0 ? 0 : std::memcmp(a->Bytes(), b->Bytes(), shorter);
    if (bytes != 0) return bytes;
    return order(la, lb);
}

// Reduces two arrays to one truth value by and-ing the equality of their elements, with Compare
// called again for each pair. Null elements make a pair UNKNOWN: [1, null] = [1, 2] is UNKNOWN,
// while [null, 1] = [3, 2] is FALSE because the second pair settles it.
SQLTruthValue compareArrays(const SQLValueStore *a, const SQLValueStore *b, SQLCompOperator op) {
    // Compare has looked at the type of a alone when it comes here, so b is checked now.
    if (b->type != JSQL_ARRAY) SQL_ABORT("Unexpected types %d and %d", a->type, b->type);
    // Arrays of different sizes are never equal.
    if (a->ElementCount() != b->ElementCount()) return op == SQL_COMP_NE ? TV_TRUE : TV_FALSE;
    SQLTruthValue result = TV_TRUE;
    // The loop stops at FALSE, which no later pair can change. It goes on after UNKNOWN, since a
    // later FALSE still outranks it.
    for (int i = 0; i < a->ElementCount() && result != TV_FALSE; ++i)
        result = TVAnd(result, SQLValueStore::Compare(&a->Element(i), &b->Element(i), SQL_COMP_EQ));
    // NE is the negation of the equality result, and UNKNOWN stays UNKNOWN under it.
    return op == SQL_COMP_NE ? TVNot(result) : result;
}
}  // namespace

// Tells by address, at any depth of nesting, whether a store lives inside this array. The store
// itself does not count as its own element. Copy, CopyAndCast and Concatenate ask this before they
// overwrite the array that may own their operand.
bool SQLValueStore::holdsElement(const SQLValueStore *store) const {
    if (type != JSQL_ARRAY || elements == nullptr) return false;
    // The walk covers the allocated elements rather than the current element count, so a store
    // beyond the present dimension is found as well.
    for (int i = 0; i < value.array.allocated; ++i)
        if (store == &elements[i] || elements[i].holdsElement(store)) return true;
    return false;
}

// Rebuilds the source value through the setter of its type, and copies arrays element by element
// through recursion. Copying a store onto itself does nothing.
void SQLValueStore::Copy(const SQLValueStore *source) {
    if (source == this) return;
    if (holdsElement(source)) {
        // The element goes with the array this store is about to leave: copy it out first.
        SQLValueStore element;
        // The local store lies outside this array, so the second Copy takes the ordinary path and
        // the recursion ends there.
        element.Copy(source);
        Copy(&element);
        return;
    }
    // A null source passes on its nullness and not its type.
    if (source->IsNull()) {
        SetNull();
        return;
    }
    switch (source->type) {
        case JSQL_INTEGER:
            SetInteger(source->value.i);
            break;
        case JSQL_REAL:
            SetReal(source->value.r);
            break;
        case JSQL_DATE:
            SetDate(source->value.i);
            break;
        case JSQL_TIMESTAMP:
            SetTimestamp(source->value.l);
            break;
        case JSQL_INTERVAL_DAYS:
            SetIntervalDays(source->value.i);
            break;
        case JSQL_INTERVAL_SECONDS:
            SetIntervalSeconds(source->value.l);
            break;
        case JSQL_STRING:
            SetString(source->data, source->Length());
            break;
        case JSQL_ML_STRING:
            SetMLString(source->LanguageCode(), source->Bytes(), source->Length());
            break;
        case JSQL_RAW:
            SetRaw(source->data, source->Length());
            break;
        case JSQL_BLOB:
            SetBlob(source->data, source->Length());
            break;
        case JSQL_ARRAY:
            // The dimension is set first, because the loop writes into the elements that it
            // provides. Null elements are handled by the recursive call.
            SetDimension(source->ElementCount());
            for (int i = 0; i < source->ElementCount(); ++i) elements[i].Copy(&source->Element(i));
            break;
        default:
            SQL_ABORT("Unexpected type %d", static_cast<int>(source->type));
    }
}

// Copies a value as the target type. Besides copies of the same type it accepts INTEGER to REAL
// and STRING to ML_STRING; arrays are cast element by element, so an array keeps its element
// count.
void SQLValueStore::CopyAndCast(const SQLValueStore *source, SQLType target) {
    if (holdsElement(source)) {
        SQLValueStore element;
        element.Copy(source);
        CopyAndCast(&element, target);
        return;
    }
    if (source->type == JSQL_ARRAY) {
        SetDimension(source->ElementCount());
        for (int i = 0; i < source->ElementCount(); ++i) elements[i].CopyAndCast(&source->Element(i), target);
        return;
    }
    // The types are checked before the null flag, so even a null DATE cast to REAL aborts instead
    // of yielding null.
    const bool allowed = source->type == target || (source->type == JSQL_INTEGER && target == JSQL_REAL) ||
                         (source->type == JSQL_STRING && target == JSQL_ML_STRING);
    if (!allowed)
        SQL_ABORT("SQLValueStore::CopyAndCast: Cannot cast type %s to type %s", SQLGetTypeName(source->type),
                  SQLGetTypeName(target));
    if (source->null) {
        SetNull();
    } else if (source->type == target) {
        Copy(source);
    } else if (target == JSQL_REAL) {
        SetReal(source->value.i);
    } else {
        // One element per data language, each in the undetermined language.
        static const unsigned char undetermined[] = "und  ";
        // The text is copied out before SetDimension turns this store into an array, which matters
        // when source is this very store.
        const std::string text(reinterpret_cast<const char *>(source->data), source->Length());
        const int languages = SQLRuntime::DataLanguageCount();
        SetDimension(languages);
        // Every element receives the same text: with two data languages "ab" becomes an array of
        // two ML strings, both "ab".
        for (int i = 0; i < languages; ++i)
            elements[i].SetMLString(undetermined, reinterpret_cast<const unsigned char *>(text.data()),
                                    static_cast<unsigned>(text.size()));
    }
}

// Writes a followed by b into this store, which may itself be a, b or both. The type of a decides
// whether the result is a STRING or a RAW, and a null operand makes the result null.
void SQLValueStore::Concatenate(const SQLValueStore *a, const SQLValueStore *b) {
    if (a->IsNull() || b->IsNull()) {
        SetNull();
        return;
    }
    if (a->type != JSQL_STRING && a->type != JSQL_RAW) SQL_ABORT("Unexpected type %d", static_cast<int>(a->type));
    // b may lie in this very store: only then keep its bytes before the buffer is rewritten,
    // so that a store reused row after row allocates only when its value grows.
    std::string copy;
    // Pointer and length of b are read before a is copied in, because that copy changes this
    // store's length if b is this store.
    const unsigned char *tail = b->Bytes();
    const unsigned tailLength = b->Length();
    if (pointsIntoBuffer(tail) || holdsElement(b)) {
        copy.assign(reinterpret_cast<const char *>(tail), tailLength);
        tail = reinterpret_cast<const unsigned char *>(copy.data());
    }
    const unsigned head = a->Length();
    const unsigned total = head + tailLength;
    if (a->type == JSQL_STRING) {
        // When a is this store its bytes already stand at the front and b is just appended. With
        // "ab" as both operands, head is 2 and total is 4; the saved "ab" goes to offset 2 and
        // gives "abab".
        if (a != this) SetString(a->data, head);
        reserveText(total);
        if (tailLength > 0) std::memcpy(data + head, tail, tailLength);
        setTextLength(total);
    } else {
        if (a != this) SetRaw(a->data, head);
        reserveBytes(total, true);
        if (tailLength > 0) std::memcpy(data + head, tail, tailLength);
        value.bytes.length = total;
    }
    null = 0;
}

// Adds by the type of a, with null in either operand giving null. The operand values are read
// before the setter runs, so the result may be stored in a or b itself. Integer sums wrap around
// instead of failing.
void SQLValueStore::Add(const SQLValueStore *a, const SQLValueStore *b) {
    if (a->IsNull() || b->IsNull()) {
        SetNull();
        return;
    }
    // Reports the type of b, for the cases where a was acceptable but its partner was not.
    auto unexpected = [&]() { SQL_ABORT("Unexpected type %d", static_cast<int>(b->type)); };
    switch (a->type) {
        case JSQL_INTEGER:
            if (b->type == JSQL_INTEGER)
                SetInteger(wrappingAdd(a->value.i, b->value.i));
            else if (b->type == JSQL_REAL)
                SetReal(a->value.i + b->value.r);
            else
                unexpected();
            break;
        case JSQL_REAL:
            SetReal(a->value.r + asDouble(b));
            break;
        case JSQL_DATE:
            SetDate(wrappingAdd(a->value.i, b->value.i));
            break;
        case JSQL_TIMESTAMP:
            SetTimestamp(wrappingAdd(a->value.l, b->value.l));
            break;
        // An interval may stand on the left of a date: INTERVAL_DAYS 3 plus a DATE gives a DATE
        // three units later, while two intervals give an interval.
        case JSQL_INTERVAL_DAYS:
            if (b->type == JSQL_INTERVAL_DAYS)
                SetIntervalDays(wrappingAdd(a->value.i, b->value.i));
            else if (b->type == JSQL_DATE)
                SetDate(wrappingAdd(a->value.i, b->value.i));
            else
                unexpected();
            break;
        // The same rule as for days, on the 64-bit member value.l.
        case JSQL_INTERVAL_SECONDS:
            if (b->type == JSQL_INTERVAL_SECONDS)
                SetIntervalSeconds(wrappingAdd(a->value.l, b->value.l));
            else if (b->type == JSQL_TIMESTAMP)
                SetTimestamp(wrappingAdd(a->value.l, b->value.l));
            else
                unexpected();
            break;
        default:
            SQL_ABORT("Unexpected type %d", static_cast<int>(a->type));
    }
}

// Brings both values to a common type, reduces them to a number k that is negative, zero or
// positive, and then lets op judge its sign. Types that cannot be compared abort rather than give
// UNKNOWN.
SQLTruthValue SQLValueStore::Compare(const SQLValueStore *a, const SQLValueStore *b, SQLCompOperator op) {
    // Null against null is UNKNOWN too, whatever op is. IsIdentical is the one that treats two
    // nulls as the same.
    if (a->IsNull() || b->IsNull()) return TV_UNKNOWN;
    if (a->type == JSQL_ARRAY) return compareArrays(a, b, op);

    SQLType common = a->type;
    if (a->type != b->type) {
        const bool numeric =
            (a->type == JSQL_INTEGER && b->type == JSQL_REAL) || (a->type == JSQL_REAL && b->type == JSQL_INTEGER);
        if (!numeric) SQL_ABORT("Unexpected types %d and %d", a->type, b->type);
        // A mixed pair is compared as reals: INTEGER 2 against REAL 2.5 gives k = -1, so LT holds
        // and GT does not.
        common = JSQL_REAL;
    }
    int k = 0;
    switch (common) {
        case JSQL_INTEGER:
        case JSQL_DATE:
        case JSQL_INTERVAL_DAYS:
            k = order(a->value.i, b->value.i);
            break;
        case JSQL_REAL:
            k = orderReal(asDouble(a), asDouble(b));
            break;
        case JSQL_TIMESTAMP:
        case JSQL_INTERVAL_SECONDS:
            k = order(a->value.l, b->value.l);
            break;
        case JSQL_STRING:
            // Trailing blanks never make two strings different.
            if (op == SQL_COMP_EQ)
                k = SQLRuntime::EqualWithPadding(a->data, b->data, a->Length(), b->Length()) ? 0 : 1;
            else
                k = SQLRuntime::CompareWithPadding(a->data, b->data, a->Length(), b->Length());
            break;
        case JSQL_RAW:
        case JSQL_BLOB:
            k = compareBytes(a, b);
            break;
        // ML strings end here as well, which is why IsIdentical compares them itself.
        default:
            SQL_ABORT("Unexpected type %d", static_cast<int>(common));
    }
    // The sign of k is what counts, not its size, since memcmp may return any nonzero number.
    bool holds = false;
    switch (op) {
        case SQL_COMP_EQ:
            holds = k == 0;
            break;
        case SQL_COMP_NE:
            holds = k != 0;
            break;
        case SQL_COMP_LT:
            holds = k < 0;
            break;
        case SQL_COMP_GT:
            holds = k > 0;
            break;
        case SQL_COMP_LE:
            holds = k <= 0;
            break;
        case SQL_COMP_GE:
            holds = k >= 0;
            break;
        default:
            SQL_ABORT("Unexpected compOper %d", static_cast<int>(op));
    }
    return holds ? TV_TRUE : TV_FALSE;
}

// Equality with a plain yes or no, in which two nulls are the same. [1, null] is identical to [1,
// null], although Compare calls that pair UNKNOWN.
Bool SQLValueStore::IsIdentical(const SQLValueStore *other) const {
    const bool thisNull = this->IsNull(), otherNull = other->IsNull();
    if (thisNull || otherNull) return thisNull && otherNull;
    if (type == JSQL_ARRAY) {
        if (other->type != JSQL_ARRAY || ElementCount() != other->ElementCount()) return false;
        for (int i = 0; i < ElementCount(); ++i)
            if (!Element(i).IsIdentical(&other->Element(i))) return false;
        return true;
    }
    // Both language code and text must agree; the text is compared with padding, so trailing
    // blanks do not count.
    if (type == JSQL_ML_STRING) {
        return other->type == JSQL_ML_STRING &&
               std::memcmp(LanguageCode(), other->LanguageCode(), kLanguageCodeLength) == 0 &&
               SQLRuntime::EqualWithPadding(Bytes(), other->Bytes(), Length(), other->Length());
    }
    // INTEGER 2 and REAL 2.0 are identical by this route, and a pair of types that Compare refuses
    // aborts here too.
    return Compare(this, other, SQL_COMP_EQ) == TV_TRUE;
}
