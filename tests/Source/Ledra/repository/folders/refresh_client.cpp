// One client of the refresh tests, a process of its own with its own connection: opens
// the repository of the alias LEDRA as the program does, logs the user in, says "ready"
// and waits for a line on its standard input, then refreshes the sync folder
// interactively and writes "refreshed".
//
// Usage: ledra_refresh_client <user id> <folder id>
// Exit status 0 when the folder was refreshed, 1 with the failure on standard error.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>

#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/vcl/database.h"
#include "qor/vcl/users.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ledra_refresh_client <user id> <folder id>\n");
        return 2;
    }
    try {
        qor::vcl::Database database("LEDRA", TLedraDataModule::databaseName);
        database.open();
        TLedraDataModule module;
        qor::vcl::loadUserById(TLedraDataModule::databaseName, std::atoi(argv[1]), qor::vcl::currentUser);

        std::cout << "ready" << std::endl;
        std::string go;
        std::getline(std::cin, go);

        const ItemPointer folder = loadItem(std::atoi(argv[2]));
        auto* mirrored = dynamic_cast<THE_FOLDER_REF*>(folder.get());
        if (!mirrored)
            throw std::runtime_error("no such folder");
        mirrored->refresh(true, nullptr);
        std::cout << "refreshed" << std::endl;
        releaseLoadedItems();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "refresh failed: %s\n", e.what());
        return 1;
    }
}
