#pragma once
// TLedraDataModule: the client's central data module. It owns the database the client
// works on ("ledraDB" of the alias LEDRA), and holds one concept per source file: the
// user's session with the login (its user is qor::vcl::currentUser) and the personal
// key object (ledra_data_module.cpp), the task tables that the task windows edit with
// the maps of task types and states read from them (task_tables.cpp), the stored
// versions that the background program indexes (storage_items.cpp).
// The program makes one at start-up, before the database opens (TConfigDataModule
// opens theDatabase), which installs itself as the data-module service
// (services::dataModule(), repository_services.h); every part of the client reaches
// it through ledraDataModule().
// Statements run on the calling thread's connection; the module is used from the main
// thread, or from the progress window's one worker while the main thread only shows
// that window.

#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Source/Ledra/repository/repository_database.h"
#include "Source/Ledra/repository/session/storage_info.h"
#include "qor/crypto/crypto_rsa.h"
#include "qor/sorted_array.h"
#include "qor/string.h"
#include "qor/vcl/database.h"
#include "qor/vcl/users.h"

class QSqlTableModel;

class TLedraDataModule {
public:
    static constexpr const char* databaseName = repositoryDatabaseName;
    static constexpr const char* aliasName = "LEDRA";
    // The caption of the login dialog: "Login to " and the application's title.
    static constexpr const char* loginCaption = "Login to Ledra Manager";
    static constexpr const char* unknownUserText = "Unknown User or Password";
    static constexpr const char* loginDeniedText = "Login Denied";
    static constexpr const char* errorCaption = "Error";
    static constexpr const char* autologinMessage = "Autologin";
    // The text of the silent abort when the password dialog is cancelled.
    static constexpr const char* canceledText = "Canceled";

    // The personal key object reads (or makes and saves) the personal key pair; any
    // failure leaves it without key. A new module starts with an empty item-path
    // cache (items/item_path_cache.h) and installs itself as the data-module service;
    // it takes itself out when it goes, unless a later module took its place.
    TLedraDataModule();
    ~TLedraDataModule();
    TLedraDataModule(const TLedraDataModule&) = delete;
    TLedraDataModule& operator=(const TLedraDataModule&) = delete;

    qor::vcl::Database theDatabase{aliasName, databaseName};

    // ---- The user's session (ledra_data_module.cpp) ----

    qor::CryptoRSA personalKey{false};

    // Logs the user in and returns the user's record, or null (or a record whose id
    // is 0) when nobody logged in. The first time, where the database vouches for the
    // OS login name (qor/vcl/login.h), automatically: the start-up message
    // "Autologin", qor::vcl::autoLogin, and the publication of the user's public key;
    // otherwise, and for every later call, the login dialog (frond/dialogs.h) until a
    // user with Login Enabled logs in or the dialog is cancelled, which returns the
    // record as it stands. Unknown name or wrong password: "Unknown User or
    // Password"; Login Enabled missing: "Login Denied" (the user is then null). A
    // login through the dialog rebuilds the user's closure, and publishes the key
    // when the name is the OS login name (the key pair is that account's).
    // DatabaseError when a statement fails; the failures of publishPublicKey.
    qor::vcl::UserOrGroup* login();

    // The personal key object holding the private key: as it is when it holds one,
    // else the private key file read with the password that the password dialog asks
    // for. Cancel: frond::SilentAbort "Canceled". A wrong password: BadKeyError "Bad
    // Key" (the next call asks again); the failures of loadPersonalKeysEncrypted.
    qor::CryptoRSA& getPrivateKey();

    // ---- The task tables (task_tables.cpp) ----

    // I_TASK_STATUS ID to TASK_STATUS, I_TASK_TYPES ID to TASK_TYPE; a missing id looked
    // up gets an empty entry.
    qor::PairMap<int, qor::STRING> taskStatus;
    qor::PairMap<int, qor::STRING> taskTypes;
    // The default task type and state; 0 until loaded (and for an empty table).
    int defaultTaskType = 0;
    int defaultTaskStatus = 0;

    // The task tables as item models on the calling thread's connection, made on
    // first use (and anew after the database was opened again); changes are kept
    // until submitAll. I_TASK_TYPES in TASK_TYPE_IDX order (by name without case); a
    // row posted without ID gets a new one, drawn again should another client take
    // it first (qor/vcl/next_key.h); a typed ID is kept. I_TASK_STATUS in ID order; a
    // new row needs its ID typed in and starts with COMPLETED 0. The columns carry
    // their captions. Either table refuses a row (the model's last error, the row kept
    // as typed) with an empty name and an exact duplicate by the database's own words,
    // a name equal to another row's but for case with "Task type already exists: " or
    // "Task status already exists: " and the name; I_TASK_STATUS also a missing ID
    // ("A task status needs an ID: ..."), an ID another state has ("Task status ID
    // already exists: " and the ID) and a COMPLETED other than 0 or 1 ("Complete Task
    // must be 0 or 1"). DatabaseError when the database is not open.
    QSqlTableModel& TableTaskTypes();
    QSqlTableModel& TableTaskStatus();

    // Rebuild taskTypes and defaultTaskType from TableTaskTypes: the default is the
    // last row in name order whose DEFAULT_TYPE is set, else the first row. Each type
    // name is appended to list when one is given. loadTaskStatus likewise in ID order.
    // DatabaseError when the table cannot be read.
    void loadTaskTypes(QStringList* list);
    void loadTaskStatus(QStringList* list);

    // ---- The stored versions to index (storage_items.cpp) ----

    // Every version of a stored file in a window of storage ids, once per item that
    // shows the file (a file item and its links each give a row); in the order the
    // database gives, there is no order clause.
    static constexpr const char* QueryAllStorageItems =
        "select\ti.ID as ITEM_ID, i.NAME, i.VOLUME_ID,\n"
        "\t\tf.ID as FILE_ID, f.version as CUR_VERSION,\n"
        "\t\tv.ID as VERSION_ID, v.VERSION, v.MIME_TYPE,\n"
        "\t\ts.ID as STORAGE_ID, s.FILE_PATH\n"
        "from I_STORAGE s\n"
        "join I_FILE_VERS v on v.STORAGE_ID = s.ID\n"
        "join ITEM_TREE i on v.FILE_ID = i.FILE_ID\n"
        "join I_FILES f on i.FILE_ID = f.ID\n"
        "where s.ID > :storageID and s.ID < :maxStorageID\n"
        " \n"
        " \n"
        " ";
    // The window reads the storage ids above firstId and below firstId + this.
    static constexpr int32_t storageWindow = 10000;

    // Appends one StorageInfo per row of QueryAllStorageItems with storageID firstId
    // and maxStorageID firstId + storageWindow, both bound as integers, so the ids
    // firstId + 1 to firstId + 9999; a NULL text is empty. DatabaseError.
    void loadStorageItems(int32_t firstId, std::vector<StorageInfo>& items);

    static constexpr const char* QueryFirstStorageIdAbove = "select min(ID) from I_STORAGE where ID > :storageID";
    // The least I_STORAGE id above id; none when there is none. DatabaseError.
    std::optional<int32_t> firstStorageIdAbove(int32_t id);

    // ---- The MIME type refresh (files/mime_type_refresh.cpp) ----


    // Sets the MIME type of every version in I_FILE_VERS to the one its file name
    // maps to (mimeTypeLookup), in ID order, each reported as "Checking" and the file
    // name until a stop. DatabaseError.
    void refreshMimeTypes();

private:
    // What login returned last (qor::vcl::currentUser once somebody logged in, the
    // one record of the logged-in user); null until the login and after a denied one.
    qor::vcl::UserOrGroup* loggedIn = nullptr;
    std::unique_ptr<QSqlTableModel> taskTypesTable;
    std::unique_ptr<QSqlTableModel> taskStatusTable;
};

// The installed module (services::dataModule()): the one made last and not yet
// destroyed. Throws std::logic_error when there is none.
TLedraDataModule& ledraDataModule();

// This computer's full host name, read once and kept.
qor::STRING getComputerName();
