#pragma once
// The bridges between the library's texts and the standard streams, in their layers:
// the binary codec (qor/binary_codec.h) and the output file stream that commits through
// the safe save (qor/output_file_stream.h). The readers of texts and whole files are
// declared with their classes (qor/string.h, qor/array.h).

#include "qor/binary_codec.h"
#include "qor/output_file_stream.h"
