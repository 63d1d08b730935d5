#include "qor/vcl/errors.h"

namespace qor::vcl {

DatabaseError::DatabaseError(const char* text, const STRING& name, const STRING& detail)
    : LibraryException(text, name)
{
    addName(detail);
}

} // namespace qor::vcl
