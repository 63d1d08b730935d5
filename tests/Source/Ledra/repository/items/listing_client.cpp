// One client of the listing tests, a process of its own with its own connection: opens
// the repository of the alias LEDRA as the program does, logs the user in, says
// "ready" and waits for a line on its standard input, then lists the children of the
// folder and writes their names, one a line. The system's MIME table is the file
// given, so that the names' types are looked up (and stored) as the program does.
//
// Usage: ledra_listing_client <user id> <folder id> <mime.types>
// Exit status 0 when the folder was listed, 1 with the failure on standard error.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>

#include "Source/Ledra/repository/files/mime_types.h"
#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/repository_services.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/vcl/database.h"
#include "qor/vcl/users.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: ledra_listing_client <user id> <folder id> <mime.types>\n");
        return 2;
    }
    try {
        qor::vcl::Database database("LEDRA", TLedraDataModule::databaseName);
        database.open();
        TLedraDataModule module;
        qor::vcl::loadUserById(TLedraDataModule::databaseName, std::atoi(argv[1]), qor::vcl::currentUser);
        MimeTypes lookups(argv[3]);
        const MimeTypeLookupInstaller installed(&lookups);

        std::cout << "ready" << std::endl;
        std::string go;
        std::getline(std::cin, go);

        const ItemPointer folder = loadItem(std::atoi(argv[2]));
        if (!folder)
            throw std::runtime_error("no such folder");
        const ItemList& children = folder->loadChildren();
        for (uint32_t i = 0; i < children.size(); ++i)
            std::cout << children[i]->getDisplayName().utf8Bytes() << "\n";
        std::cout.flush();
        releaseLoadedItems();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "listing failed: %s\n", e.what());
        return 1;
    }
}
