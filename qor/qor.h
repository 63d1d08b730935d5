#pragma once
// The whole core library.

#include "qor/array.h"
#include "qor/base64.h"
#include "qor/btree.h"
#include "qor/charset.h"
#include "qor/date_time.h"
#include "qor/diff_files.h"
#include "qor/dynamic_var.h"
#include "qor/exceptions.h"
#include "qor/field_set.h"
#include "qor/fraction.h"
#include "qor/number_text.h"
#include "qor/shared_object.h"
#include "qor/sorted_array.h"
#include "qor/string.h"
#include "qor/tokenizer.h"
#include "qor/wide_string.h"
