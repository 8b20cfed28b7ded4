/*
 * Registers the PEAK adapter with the adapter round-trip benchmark.
 */
#include "bench/adapters/AdapterBench.h"
#include "can/PeakAdapter.h"

namespace {

trelvin::bench::AdapterBenchRegistration peak{
    "PEAK (libpcan_usb.so)", [] { return std::make_unique<trelvin::PeakAdapter>(); }};

}  // namespace
