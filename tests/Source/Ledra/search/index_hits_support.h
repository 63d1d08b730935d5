#pragma once
// A fixture for the index search: the item fixture with a folder "docs" in the company
// volume, the storage root in a folder of the test and the configuration on the test's
// database, with helpers that store files at a current version and write index.dat of
// words whose keys stand for those files' versions.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/search/storage_key.h"
#include "tests/qor/support.h"
#include "tests/support/index_file_writer.h"
#include "tests/support/item_rows.h"
#include "tests/support/service_guards.h"

namespace qor_test {

class IndexHits : public ItemRows {
protected:
    using FilePointer = qor::SharedObjectPointer<THE_FILE>;

    void SetUp() override
    {
        ItemRows::SetUp();
        if (IsSkipped())
            return;
        config.setDatabase(database);
        config.setInteger("indexStart", 42);
        company = getCompanyVolume();
        docs = store(ItemKind::folder, "docs", company->ID);
    }

    // A stored file below the parent whose document is now at that version.
    FilePointer file(const char* name, int parent, int currentVersion) const
    {
        const ItemPointer item = store(ItemKind::file, name, parent);
        FilePointer made(dynamic_cast<THE_FILE*>(item.get()));
        run("update i_files set version = " + std::to_string(currentVersion) + " where id = " +
            std::to_string(made->fileId));
        return made;
    }
    // The key of the file's version as the background program indexed it.
    static StorageKey key(const THE_ITEM& item, int volume, int curVersion, int version)
    {
        const auto* file = dynamic_cast<const THE_FILE*>(&item);
        const int versionId = item.ID * 100 + version * 10 + curVersion;
        return {item.ID, file ? file->fileId : 0, versionId, versionId, volume, curVersion, version};
    }
    // The key of the file's current version, indexed in its volume.
    static StorageKey current(const FilePointer& f, int version = 1) { return key(*f, f->VOLUME_ID, version, version); }
    // A key's entry with that many occurrences.
    static IndexedKey hits(const StorageKey& k, int count)
    {
        IndexedKey entry{k, {}};
        for (int i = 0; i < count; ++i)
            entry.positions.push_back({static_cast<uint32_t>(10 * i), 4});
        return entry;
    }
    // index.dat of the words, the words and each word's keys put in the order the file
    // holds them.
    void place(std::vector<IndexedWord> words) const
    {
        std::sort(words.begin(), words.end(), [](const IndexedWord& a, const IndexedWord& b) {
            return qor::STRING(a.word.c_str()).compare(qor::STRING(b.word.c_str())) < 0;
        });
        for (IndexedWord& word : words)
            std::sort(word.keys.begin(), word.keys.end(),
                      [](const IndexedKey& a, const IndexedKey& b) { return a.key.compare(b.key) < 0; });
        writeBytes(indexPath(), indexFileBytes(words));
    }
    std::string indexPath() const { return storage / "index.dat"; }

    TempFolder storage;
    const ScopedStorageRoot root{storage.root.c_str()};
    TConfigDataModule config;
    ItemPointer company;
    ItemPointer docs;
};

} // namespace qor_test
