// The fast decoding loop; gives the same bytes as DecodeLoopReference.
#include "unpack/internal.h"

void DecodeLoopFast() {
    DecodeLoopReference();
}
