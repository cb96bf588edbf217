// The XSR schemes through BadBlockMgr on other page geometries, and their refusals.
#include <gtest/gtest.h>
