/*
 * Registers the Systec adapter with the adapter round-trip benchmark.
 */
#include "bench/adapters/AdapterBench.h"
#include "can/SystecAdapter.h"

namespace {

trelvin::bench::AdapterBenchRegistration systec{
    "Systec (libusbcan32.so)", [] { return std::make_unique<trelvin::SystecAdapter>(); }};

}  // namespace
