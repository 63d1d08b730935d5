#include "qor/vcl/errors.h"

namespace qor::vcl {

DatabaseError::DatabaseError(const char* text, const STRING& name, const STRING& detail)
    : LibraryException(text, name)
{
    addName(detail);
}

RowRefusedError::RowRefusedError(const STRING& text) : DatabaseError(text.getText(), STRING()) {}

BadIdentifierError::BadIdentifierError(const STRING& name) : LibraryException(fixedText)
{
    // The name as it stands, blanks included: they may be what is wrong with it.
    appendToMessage(": ");
    appendToMessage(name.getText());
}

CreateFailedError::CreateFailedError(const STRING& databaseMessage, const STRING& statement)
    : LibraryException(fixedText)
{
    appendToMessage(": ");
    appendToMessage(databaseMessage.getText());
    appendToMessage("\n");
    appendToMessage(statement.getText());
}

} // namespace qor::vcl
