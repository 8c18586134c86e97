/* A program for the debugger's test, run from the IPL ROM with its variables in main memory:
   a function with locals to break in, a variable that changes twice to watch, and results that
   show it ran to the end. */

unsigned long counter;
unsigned long result;
unsigned long done;

void bump(void) { counter = counter + 1; }

unsigned long add_up(unsigned long n) {
  unsigned long total = 0;
  unsigned long i;
  for (i = 1; i <= n; i++) total += i;
  return total;
}

void start(void) {
  counter = 0;
  bump();
  result = add_up(10);
  bump();
  done = 0x600D;
  for (;;) {
  }
}

/* The reset vectors: the supervisor stack, then where to start. */
__attribute__((section(".vectors"), used)) void (*const reset_vectors[2])(void) = {(void (*)(void))0x8000, start};
