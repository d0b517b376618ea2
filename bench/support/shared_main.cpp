// The main of a benchmark program without set-up of its own.
#include "bench/support/bench_main.h"

int main(int argc, char** argv) {
  return vyx_bench::run_benchmarks(argc, argv);
}
