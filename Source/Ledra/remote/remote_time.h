#pragma once
// The service's times, seconds since 1970 UTC, as the local calendar shows them (the
// time-zone database's rule for that moment).

#include <cstdint>

#include "qor/vcl/query.h"

qor::vcl::LocalDateTime localTimeOfRemoteSeconds(int64_t seconds);
