#pragma once
// The test support moved to support.h; this name stays for test files that still
// include it.
#include "tests/qor/support.h"
