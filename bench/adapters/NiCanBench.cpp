/*
 * Registers the NI-CAN adapter with the adapter round-trip benchmark.
 */
#include "bench/adapters/AdapterBench.h"
#include "can/NiCanAdapter.h"

namespace {

trelvin::bench::AdapterBenchRegistration nican{
    "NI-CAN (libnican.so)", [] { return std::make_unique<trelvin::NiCanAdapter>(); }};

}  // namespace
