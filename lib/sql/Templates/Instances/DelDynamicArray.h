// A DynamicArray of owned pointers: an element is deleted when it is shrunk away or the array goes.
#pragma once

#include "sql/Templates/Instances/DynamicArray.h"

template <class T>
class DelDynamicArray : public DynamicArray<T *> {
public:
    using DynamicArray<T *>::DynamicArray;
    ~DelDynamicArray() { Shrink(0); }

    void Shrink(int n) {
        for (int i = n; i < this->NrElements(); ++i) delete this->Get(i);
        DynamicArray<T *>::Shrink(n);
    }
};
