// A closed range of integers (both bounds included), as in the column ranges that an outer
// join may set to NULL.
#pragma once

template <class T>
class Interval {
public:
    Interval() = default;
    Interval(T low, T high) : lowest(low), highest(high) {}
    T Lowest() const { return lowest; }
    T Highest() const { return highest; }
    bool Contains(T v) const { return lowest <= v && v <= highest; }

private:
    T lowest{};
    T highest{};
};
