#pragma once
// A new-file dialog that is never shown: with it installed as the file create form,
// files may be created below a folder, so the actions that ask whether a folder takes
// files are offered.

#include "Source/Ledra/repository/files/file_kinds.h"
#include "Source/Ledra/repository/repository_services.h"

namespace qor_test {

struct NoFileDialog : FileCreateDialog {
    qor::STRING getName() const override { return ""; }
    qor::STRING getDescription() const override { return ""; }
    qor::STRING getFilePath() const override { return ""; }
    ItemPointer getTemplate() const override { return nullptr; }
    bool getReserve() const override { return false; }
};

} // namespace qor_test
