/* Signed division and the remainders for the 68000. The cross compiler's libgcc has these three
   in 68020 code (they call their helpers with BSR.L); multiplication and unsigned division come
   from libgcc itself, called by name so that the compiler cannot fold a remainder back into a
   call of the function that computes it. */
unsigned long __udivsi3(unsigned long a, unsigned long b);
unsigned long __mulsi3(unsigned long a, unsigned long b);
long __divsi3(long a, long b);
long __modsi3(long a, long b);
unsigned long __umodsi3(unsigned long a, unsigned long b);

long __divsi3(long a, long b) {
  int negative = 0;
  unsigned long ua = (unsigned long)a, ub = (unsigned long)b;
  if (a < 0) {
    ua = 0ul - ua;
    negative = !negative;
  }
  if (b < 0) {
    ub = 0ul - ub;
    negative = !negative;
  }
  unsigned long q = __udivsi3(ua, ub);
  return negative ? (long)(0ul - q) : (long)q;
}

long __modsi3(long a, long b) { return (long)((unsigned long)a - __mulsi3((unsigned long)__divsi3(a, b), (unsigned long)b)); }

unsigned long __umodsi3(unsigned long a, unsigned long b) { return a - __mulsi3(__udivsi3(a, b), b); }
