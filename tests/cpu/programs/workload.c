/* Freestanding: no library calls, only what the compiler itself emits. */
#include "workload.h"

/* Fills thirteen result words and a line of text that must come out the same on host and target,
   hence the fixed-width types and 32-bit masks. The seed is set first; buffer, sort values and
   divide operands are then drawn from one generator in a fixed order, so an added draw changes
   what follows. Words 13 to 15 keep what the caller put there. */
typedef uint32_t u32;
typedef int32_t i32;

static u32 seed;

/* Bit 0 merely alternates, as multiplier and increment are both odd; buffer and values shift the
   low bits away. */
static u32 next(void) {
  seed = seed * 1103515245u + 12345u;
  return seed & 0xFFFFFFFFu;
}

static unsigned char buffer[2048];
static i32 values[200];

static u32 crc32(const unsigned char* p, u32 n) {
  u32 crc = 0xFFFFFFFFu;
  while (n--) {
    crc ^= *p++;
    /* 0u - (crc & 1) is all ones when the low bit is set, else zero, so the polynomial is applied
       without a branch. */
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc & 0xFFFFFFFFu;
}

/* Both bounds are inclusive. The pivot is held by value, since a swap may move its element; equal
   elements are swapped too, so i and j advance and the loop ends. */
static void quicksort(i32* a, int lo, int hi) {
  if (lo >= hi) return;
  i32 pivot = a[(lo + hi) / 2];
  int i = lo, j = hi;
  while (i <= j) {
    while (a[i] < pivot) ++i;
    while (a[j] > pivot) --j;
    if (i <= j) {
      i32 t = a[i];
      a[i] = a[j];
      a[j] = t;
      ++i;
      --j;
    }
  }
  quicksort(a, lo, j);
  quicksort(a, i, hi);
}

static u32 fib(u32 n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

static u32 ackermann(u32 m, u32 n) {
  if (m == 0) return n + 1;
  if (n == 0) return ackermann(m - 1, 1);
  return ackermann(m - 1, ackermann(m, n - 1));
}

/* Digits come out lowest first and are copied back in reverse; zero still yields one digit. Twelve
   places hold ten decimal digits, but base 2 would not fit. */
static char* put_unsigned(char* p, u32 v, u32 base) {
  char digits[12];
  int n = 0;
  do {
    u32 d = v % base;
    digits[n++] = (char)(d < 10 ? '0' + d : 'a' + d - 10);
    v /= base;
  } while (v);
  while (n) *p++ = digits[--n];
  return p;
}

/* %d %u %x %s %c and %%: numbers from one array, strings from another. */
static char* format(char* p, const char* f, const u32* args, const char* const* strings) {
  for (; *f; ++f) {
    if (*f != '%') {
      *p++ = *f;
      continue;
    }
    switch (*++f) {
      case 'd': {
        i32 v = (i32)*args++;
        if (v < 0) {
          *p++ = '-';
          /* Negating as unsigned also holds for the most negative value. */
          p = put_unsigned(p, 0u - (u32)v, 10);
        } else {
          p = put_unsigned(p, (u32)v, 10);
        }
        break;
      }
      case 'u': p = put_unsigned(p, *args++, 10); break;
      case 'x': p = put_unsigned(p, *args++, 16); break;
      case 'c': *p++ = (char)*args++; break;
      case 's':
        for (const char* s = *strings++; *s; ++s) *p++ = *s;
        break;
      default: *p++ = *f; break;
    }
  }
  *p = 0;
  return p;
}

void workload(struct workload_result* out) {
  seed = 2024;
  for (u32 i = 0; i < sizeof buffer; ++i) buffer[i] = (unsigned char)(next() >> 16);
  out->words[0] = crc32(buffer, sizeof buffer);

  for (int i = 0; i < 200; ++i) values[i] = (i32)(next() >> 8) - 0x400000;
  quicksort(values, 0, 199);
  u32 ordered = 1, sum = 0;
  for (int i = 0; i < 200; ++i) {
    if (i && values[i - 1] > values[i]) ordered = 0;
    sum = sum * 31u + (u32)values[i];
  }
  out->words[1] = ordered;
  out->words[2] = sum & 0xFFFFFFFFu;
  out->words[3] = (u32)values[0];
  out->words[4] = (u32)values[199];

  u32 acc_mul = 0, acc_div = 0, acc_mod = 0, acc_sdiv = 0, acc_smod = 0;
  for (int i = 0; i < 64; ++i) {
    u32 a = next(), b = (next() >> (i & 15)) | 1u;
    /* b is odd, so neither divisor is zero. On odd i the shift clears b's top bit and the flip
       sets it, making sb negative. */
    i32 sa = (i32)a, sb = (i32)(b ^ (i & 1 ? 0x80000000u : 0));
    acc_mul = (acc_mul ^ (a * b)) & 0xFFFFFFFFu;
    acc_div += a / b;
    acc_mod += a % b;
    acc_sdiv += (u32)(sa / sb);
    acc_smod += (u32)(sa % sb);
  }
  out->words[5] = acc_mul;
  out->words[6] = acc_div & 0xFFFFFFFFu;
  out->words[7] = acc_mod & 0xFFFFFFFFu;
  out->words[8] = (u32)acc_sdiv & 0xFFFFFFFFu;
  out->words[9] = (u32)acc_smod & 0xFFFFFFFFu;

  out->words[10] = fib(17);
  out->words[11] = ackermann(2, 7);

  const u32 args[4] = {(u32)-1234567, 4000000000u, 0xBEEFu, 'Z'};
  const char* const strings[1] = {"68000"};
  char* end = format(out->text, "d=%d u=%u x=%x s=%s c=%c %%", args, strings);
  /* end points at the terminator, so the length leaves it out: 44 for this text. */
  out->words[12] = (u32)(end - out->text);
}
