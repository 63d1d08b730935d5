#pragma once
// The installer's own failure: its text is what the error box shows, complete.

#include "qor/exceptions.h"

namespace installer {

class InstallerError : public qor::LibraryException {
public:
    explicit InstallerError(const qor::STRING& text) : LibraryException(text.getText()) {}
};

} // namespace installer
