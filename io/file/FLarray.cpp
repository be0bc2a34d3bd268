// The class-wide allocators of the pointer and float arrays.
#include "FLarray.h"

template <> FLamem* FLarray<void*>::mem = nullptr;
template <> FLamem* FLarray<float>::mem = nullptr;
