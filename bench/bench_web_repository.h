#pragma once
// What the web benchmarks share: the run's repository (bench_children.h) with an
// administrator logged in, a storage folder in the run's folder, MIME types from the
// repository's own rows alone, and items stored as the program stores them.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "bench_children.h"

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/files/mime_types.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/vcl/query.h"
#include "qor/vcl/users.h"
#include "tests/support/service_guards.h"

namespace bench {

class WebRepository {
public:
    // The MIME types as "'extension', 'type'" rows.
    WebRepository(const char* prefix, std::initializer_list<const char*> mimeRows) : repository(prefix)
    {
        for (const char* row : mimeRows) {
            qor::vcl::Query insert(TLedraDataModule::databaseName,
                                   (std::string("insert into I_MIME_TYPES ( EXTENSION, MIMETYPE ) values ( ") + row +
                                    " )")
                                       .c_str());
            insert.execute();
        }
    }

    const ItemRepository repository;
    const std::filesystem::path folder{repository.folder};
    const TLedraDataModule module;

private:
    static std::string madeFolder(const std::filesystem::path& path)
    {
        std::filesystem::create_directories(path);
        return path.string();
    }
    const bool loggedIn = [] {
        qor::vcl::currentUser.id = 1;
        qor::vcl::currentUser.userName = "bench";
        qor::vcl::currentUser.permissions = qor::vcl::loginEnabled | qor::vcl::systemAdministration;
        return true;
    }();
    const qor_test::ScopedStorageRoot storage{madeFolder(folder / "storage").c_str()};
    MimeTypes lookups{(folder / "no-mime.types").c_str()};
    const MimeTypeLookupInstaller lookupsInstalled{&lookups};
};

// An item of the kind below the parent, a file with its first version from the
// source; stored.
inline ItemPointer stored(int kind, const std::string& name, int parent, const std::string& source = "")
{
    const ItemPointer item = createItemOfType(kind, 0);
    item->setName(name.c_str());
    item->PARENTID = parent;
    if (auto* file = dynamic_cast<THE_FILE*>(item.get()))
        file->sourcePath = source.c_str();
    item->save();
    return item;
}

// The path in single quotes, for a shell command.
inline std::string inQuotes(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The bytes as the file; the run ends when they cannot be written.
inline void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

} // namespace bench
