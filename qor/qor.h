#pragma once
// The whole core library.

#include "qor/array.h"
#include "qor/base64.h"
#include "qor/charset.h"
#include "qor/exceptions.h"
#include "qor/shared_object.h"
#include "qor/string.h"
#include "qor/tokenizer.h"
#include "qor/wide_string.h"
