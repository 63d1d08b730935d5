#pragma once
// The versions of a file on a remote server as the versions window lists them for a
// remote file: an in-memory model filled from the service's version list in the order
// of its answer, the service's times (seconds since 1970, universal time) shown as
// local calendar time. A row edited in the window goes back with sUpdateVersion; a
// deleted version is deleted on the server and the list read again. A SOAP fault of
// the service becomes a library error "faultstring: detail" (the detail only when
// there is one); the other failures of the SOAP client pass unchanged.
//
// RemoteVersionList speaks to a service for a remote item id; RemoteFileVersionList is
// the window's list of a remote file over it (VersionList).

#include <QStandardItemModel>

#include <cstdint>

#include "Source/Ledra/remote/service/remote_records.h"
#include "Source/Ledra/remote/remote_time.h"
#include "Source/Ledra/repository/files/version_list.h"
#include "qor/array.h"
#include "qor/vcl/query.h"

class LedraService;
class THE_REMOTE_FILE;

class RemoteVersionList {
public:
    // The columns of the model in order; ID, itemID and DESCRIPTION are hidden in the
    // window.
    enum Field { ID, itemID, createBy, mimeType, createDate, modifiedDate, DESCRIPTION, fieldCount };

    // The service is not owned and must outlive the list.
    RemoteVersionList(LedraService& service, int32_t remoteItemId);

    // The rows, one per version of the answer; the dates as users read them.
    QStandardItemModel model;

    // Reads the list anew (sGetVersions with version -1). No answer: the list stays
    // empty and LibraryException "Illegal result".
    void load();
    // The row's MIME type and description to the service (sUpdateVersion with its
    // itemID and ID); the service's result.
    int32_t update(int row);
    // Deletes the row's version on the server (sDeleteVersion), then reads the list
    // again.
    void remove(int row);

private:
    LedraService& service;
    int32_t remoteItemId;
};

// A remote file's versions in the versions window: the service's rows, no locks, no
// "Make Current", no EXIF data or attributes, no refresh, and nothing opens. With Add
// Version on the server (read when the list is made) the user inserts, deletes and
// edits MIME types and descriptions; an edited row goes to the service with
// sUpdateVersion. A delete goes through the file (THE_REMOTE_FILE::deleteVersion) and
// leaves the last version; a purge deletes every version after the kept rows.
class RemoteFileVersionList : public VersionList {
public:
    // The file, and its server's service, must outlive the list. The rows are not read
    // yet (load).
    explicit RemoteFileVersionList(THE_REMOTE_FILE& file);

    QAbstractItemModel& model() override { return versions.model; }
    Offers offers() const override { return offered; }
    int keyColumn() const override { return RemoteVersionList::ID; }
    int versionColumn() const override { return RemoteVersionList::ID; }
    int descriptionColumn() const override { return RemoteVersionList::DESCRIPTION; }
    bool locked(int) const override { return false; }

    void load() override { versions.load(); }
    bool deletable(int row) const override;
    void remove(int row) override;
    bool purges() const override { return true; }
    void purge(int keep) override;
    bool open(int) override { return false; }
    bool makeCurrent(int) override { return false; }
    int32_t write(int row) override { return versions.update(row); }
    // ID, itemID and DESCRIPTION hidden; the MIME type 33 characters wide.
    ColumnLook columnLook(int column) const override;

    RemoteVersionList& list() { return versions; }

private:
    THE_REMOTE_FILE& file;
    Offers offered; // asked before the service is looked up
    RemoteVersionList versions;
};
