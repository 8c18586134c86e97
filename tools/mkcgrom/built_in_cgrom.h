#pragma once
// The CGROM that mkcgrom draws from the free fonts at build time, carried inside the front ends so
// that they start even without any CGROM file.

#include <cstddef>

extern const unsigned char BUILT_IN_CGROM[];
extern const std::size_t BUILT_IN_CGROM_SIZE;
