/*
 * Instantiates the stream templates here, once for STRING and once for ArrayOfData.
 */
#include "qor/memory_stream.h"

namespace qor {

template class BasicMemoryStreamBuf<STRING>;
template class BasicMemoryStreamBuf<ArrayOfData>;
template class BasicIMemoryStream<STRING>;
template class BasicIMemoryStream<ArrayOfData>;

} // namespace qor
