/* A deterministic workload of compiled C, run on the 68000 and on the host: CRC-32 over a
   buffer, a recursive sort, 32-bit multiply and divide through the compiler's runtime,
   recursion and a small string formatter. */
#ifndef PELKORA_WORKLOAD_H
#define PELKORA_WORKLOAD_H

#include <stdint.h>

#define WORKLOAD_WORDS 16
#define WORKLOAD_TEXT 96

struct workload_result {
  uint32_t words[WORKLOAD_WORDS];
  char text[WORKLOAD_TEXT];
};

void workload(struct workload_result* out);

#endif
