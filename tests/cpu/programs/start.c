/* The flat image: reset vectors at 0, the workload, then STOP with the result at 0x10000.
   A host may set REPEAT (at 0x10) to run the workload that many times. */
#include "workload.h"

void start(void);

__attribute__((section(".vectors"), used)) const unsigned long vectors[4] = {0x00FF00ul, (unsigned long)start, 0, 0};
__attribute__((section(".repeat"), used)) volatile unsigned long repeat = 1;
__attribute__((section(".results"))) struct workload_result result;

void start(void) {
  for (unsigned long n = repeat; n; --n) workload(&result);
  for (;;) __asm__ volatile("stop #0x2700");
}
