#pragma once
// The whole core library.

#include "qor/array.h"
#include "qor/btree.h"
#include "qor/charset.h"
#include "qor/exceptions.h"
#include "qor/sorted_array.h"
#include "qor/string.h"
