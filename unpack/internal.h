// Pieces shared by the two decoding loops.
#pragma once

#include <cstdint>

#include "unpack/unpack.h"

// Length of the code that the left-aligned value v (lowest bit cleared) starts with.
uint32_t SearchCodeLength(const DecodeTable& table, uint32_t v);
// Symbol of the code of `length` bits that v starts with.
uint32_t SymbolAt(const DecodeTable& table, uint32_t v, uint32_t length);

void PushDistance(uint32_t distance);
// True when a bit beyond the packed bytes really held in the input buffer has been consumed.
bool InputOverrun();

void DecodeLoopReference();
void DecodeLoopFast();
