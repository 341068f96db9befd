#pragma once
// Counts every C++ heap allocation of the benchmark binary (its global operator new is replaced).

#include <cstdint>

uint64_t allocationCount();
