// State files as the host reads them: a refused file names why and leaves the machine as it was.
#include <gtest/gtest.h>
