#pragma once

// Counts calls of the global operator new in a benchmark program that links
// allocation_counter.cpp (which replaces the operator).
namespace vesk::benchmarks {

long AllocationCount();

}  // namespace vesk::benchmarks
