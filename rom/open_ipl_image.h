#pragma once
// Our open boot ROM, carried inside the program so that it starts even without any IPL file.

#include <cstddef>

extern const unsigned char OPEN_IPL_IMAGE[];
extern const std::size_t OPEN_IPL_IMAGE_SIZE;
