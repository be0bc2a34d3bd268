// The bridge through which the script interpreter calls exported C functions: functions of
// the program or of any loaded library, bound by name when an extern declaration is first
// called. The interpreter hands over the function's address, the argument slots of its value
// stack and the argument signature, one letter per argument in declaration order:
//   I  an integer or an address (int, long, char, pointer, text, plug, node): the whole
//      64-bit slot is passed, so addresses keep their full width; an int is passed
//      sign-extended, which the 64-bit calling convention reads as the int;
//   F  a float, passed as a float (as a double when it falls among the variable arguments
//      of a variadic function, as C promotes it);
//   D  a double.
// The slots lie last argument first: the last argument in args[0], the first in
// args[n - 1], n being the signature's length.
#pragma once

#include "ZuiValue.h"

#include <cstdint>

namespace ZuiCCall {

// The kind of result a call reads.
enum Result { Void, Char, Short, Int, Long, Float, Double };

// Calls fn. nFixed is the number of fixed arguments of a variadic function (the call is then
// prepared as a variadic one), -1 for a function without variable arguments. The result is
// stored in *out (sign-extended to the whole slot for the integer kinds) unless it is Void.
// Answers 0, or -1 with a message when the call cannot be made (no function, a signature
// letter it does not know).
int call(void* fn, const ZuiValue* args, const char* signature, int nFixed, Result result,
         ZuiValue* out);

} // namespace ZuiCCall

// The bridge as C functions, for a function without variable arguments: no result, an int,
// a 64-bit word (long, pointer, or a name returned by value: one pointer), a float, a double.
extern "C" {
void ZuiSystemCCall(void* fn, const ZuiValue* args, const char* signature);
int ZuiSystemCCallI(void* fn, const ZuiValue* args, const char* signature);
int64_t ZuiSystemCCallL(void* fn, const ZuiValue* args, const char* signature);
float ZuiSystemCCallF(void* fn, const ZuiValue* args, const char* signature);
double ZuiSystemCCallD(void* fn, const ZuiValue* args, const char* signature);
}
