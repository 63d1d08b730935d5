#pragma once
// A repository fixture for the file items: the item fixture with a storage folder, a
// source folder mapped to a local directory, MIME types from I_MIME_TYPES alone, no
// image readers and no open hook; helpers that make files from local files and read
// their versions back.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>
#include <memory>
#include <string>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/files/image_metadata.h"
#include "Source/Ledra/repository/files/mime_types.h"
#include "frond/open_file.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/repository_services.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "tests/support/item_rows.h"
#include "tests/support/service_guards.h"

namespace qor_test {

using FilePointer = qor::SharedObjectPointer<THE_FILE>;

class FileRows : public ItemRows {
protected:
    void SetUp() override
    {
        ItemRows::SetUp();
        if (IsSkipped())
            return;
        root = work / "storage";
        local = work / "local";
        std::filesystem::create_directories(root);
        std::filesystem::create_directories(local);
        std::filesystem::create_directories(work / "sources");
        storageRootSet.emplace(root.c_str());
        // No system table: only the rows of I_MIME_TYPES count.
        lookups = std::make_unique<MimeTypes>((work / "no-mime.types").c_str());
        lookupsInstalled.emplace(lookups.get());
        run("insert into I_MIME_TYPES ( EXTENSION, MIMETYPE ) values ( 'doc', 'application/msword' )");
        run("insert into I_MIME_TYPES ( EXTENSION, MIMETYPE ) values ( 'html', 'text/html' )");
        run("insert into I_MIME_TYPES ( EXTENSION, MIMETYPE ) values ( 'txt', 'text/plain' )");
        run("insert into I_MIME_TYPES ( EXTENSION, MIMETYPE ) values ( 'jpg', 'image/jpeg' )");
        imageReadersInstalled.emplace(ImageMetadataReaders{});
        openFileInstalled.emplace(OpenFileHook{});
        mapped = mappedFolder("Work");
    }
    void TearDown() override
    {
        // What the tests installed over these goes with them.
        openFileInstalled.reset();
        imageReadersInstalled.reset();
        lookupsInstalled.reset();
        storageRootSet.reset();
        ItemRows::TearDown();
    }

public:
    // A new source folder at the top, mapped to the local directory on this computer
    // for the logged-in user; stored.
    ItemPointer mappedFolder(const std::string& name) const
    {
        const ItemPointer folder = make(ItemKind::sourceFolder, name.c_str());
        dynamic_cast<THE_LOCAL_FOLDER&>(*folder).localPath = (local + "/").c_str();
        folder->save();
        return folder;
    }

    // A local file of the test with the content; its path.
    std::string source(const std::string& name, const std::string& content) const
    {
        writeBytes(work / ("sources/" + name), content);
        return work / ("sources/" + name);
    }

    // A new file item below the parent, stored, its first version the source when one
    // is given.
    static FilePointer newFile(const char* name, int parent, const std::string& sourcePath = "")
    {
        const ItemPointer item = make(ItemKind::file, name, parent);
        FilePointer file(dynamic_cast<THE_FILE*>(item.get()));
        file->sourcePath = sourcePath.c_str();
        file->save();
        return file;
    }

    // A multi-language document "manual.html" below the mapped folder with its two
    // translations "_de" and "_en", each with a file of its own; the document.
    ItemPointer manualWithTranslations() const
    {
        const ItemPointer manual = store(ItemKind::multiLanguageDoc, "manual.html", mapped->ID);
        for (const char* name : {"_de", "_en"}) {
            const ItemPointer item = make(ItemKind::translation, name, manual->ID);
            FilePointer file(dynamic_cast<THE_FILE*>(item.get()));
            file->sourcePath = source(std::string("manual") + name + ".html", name).c_str();
            file->save();
        }
        return manual;
    }

    // A second item below the mapped folder, named so, sharing the file's document
    // record (usage count 2); its id. The file itself learns of the link when read anew.
    int shareRecord(const FilePointer& file, const std::string& name) const
    {
        const FilePointer second = newFile(name.c_str(), mapped->ID);
        run("update item_tree set file_id = " + std::to_string(file->fileId) + " where id = " +
            std::to_string(second->ID));
        run("delete from i_files where id = " + std::to_string(second->fileId));
        run("update i_files set usagecount = 2 where id = " + std::to_string(file->fileId));
        return second->ID;
    }

    // The versions of the document as "version:storage id" in version order.
    std::string versionsOf(int fileId) const
    {
        return listOf("select version || ':' || storage_id from i_file_vers where file_id = " + std::to_string(fileId) +
                      " order by version");
    }
    // The document's current version number.
    std::string currentOf(int fileId) const
    {
        return firstValue(("select version from i_files where id = " + std::to_string(fileId)).c_str());
    }
    // A column of a version row.
    std::string versionColumn(int fileId, int version, const char* column) const
    {
        return firstValue(("select " + std::string(column) + " from i_file_vers where file_id = " +
                           std::to_string(fileId) + " and version = " + std::to_string(version))
                              .c_str());
    }
    std::string storageOf(int fileId, int version) const { return versionColumn(fileId, version, "storage_id"); }
    std::string usageOf(const std::string& storageId) const
    {
        return firstValue(("select usage_count from i_storage where id = " + storageId).c_str());
    }
    // The bytes of the stored file of a storage id, or nothing.
    std::optional<std::string> storedBytes(const std::string& storageId) const
    {
        return contentOf(root + "/" + bytes(storageRelativePath(std::stoi(storageId))));
    }
    // Every file below the storage folder (temporary copies included), relative to it.
    std::vector<std::string> filesInStorage() const { return filesBelow(root); }
    // The rows of a query, each a text, joined by ",".
    std::string listOf(const std::string& sql) const
    {
        QSqlQuery query(connection());
        EXPECT_TRUE(query.exec(QString::fromStdString(sql))) << sql;
        std::string list;
        while (query.next())
            list += (list.empty() ? "" : ",") + query.value(0).toString().toStdString();
        return list;
    }

    TempFolder work;
    std::string root;  // the storage folder
    std::string local; // the mapped folder's directory
    std::unique_ptr<MimeTypes> lookups;
    std::optional<qor_test::ScopedStorageRoot> storageRootSet;
    std::optional<MimeTypeLookupInstaller> lookupsInstalled;
    std::optional<ImageMetadataReadersInstaller> imageReadersInstalled;
    std::optional<OpenFileInstaller> openFileInstalled;
    ItemPointer mapped;
};

} // namespace qor_test
