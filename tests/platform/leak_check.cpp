// The system's OpenGL driver is unloaded before the leak check at exit, which then reports its
// allocations without a name to suppress them by. Leaks of our own are looked for in the host
// tests, which run the same front-end logic without a window system.
extern "C" int __lsan_is_turned_off() { return 1; }
