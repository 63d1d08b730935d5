#pragma once
// The create dialogs of the item kinds as the user filled them in, for the tests of
// the factories: one object answers as the shared item dialog and as the dialogs of
// sync and source folders, installed in all three places while it lives.

#include "Source/Ledra/repository/folders/folder_factories.h"
#include "Source/Ledra/repository/repository_services.h"

namespace qor_test {

class TypedCreateDialog : public SourceFolderCreateDialog {
public:
    explicit TypedCreateDialog(const char* name = "", const char* description = "")
        : name(name), description(description)
    {
    }
    TypedCreateDialog(const TypedCreateDialog&) = delete;
    TypedCreateDialog& operator=(const TypedCreateDialog&) = delete;

    qor::STRING getName() const override { return name; }
    qor::STRING getDescription() const override { return description; }
    qor::STRING getLocalPath() const override { return localPath; }
    ReleaseNumbers getRelease() const override { return release; }

    qor::STRING name;
    qor::STRING description;
    qor::STRING localPath;
    ReleaseNumbers release;

private:
    const ItemCreateFormInstaller itemInstalled{this};
    const SyncFolderCreateFormInstaller syncInstalled{this};
    const SourceFolderCreateFormInstaller sourceInstalled{this};
};

} // namespace qor_test
