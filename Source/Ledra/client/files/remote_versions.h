#pragma once
// The versions of a file on a remote server as the versions window lists them for a
// remote file: an in-memory model filled from the service's version list in the order
// of its answer, the service's times (seconds since 1970, universal time) shown as
// local calendar time. A row edited in the window goes back with sUpdateVersion; a
// deleted version is deleted on the server and the list read again. A SOAP fault of
// the service becomes a library error "faultstring: detail" (the detail only when
// there is one); the other failures of the SOAP client pass unchanged.
//
// The remote file kind is not part of the program yet: the list takes the service
// object and the remote item id that kind will hand it.

#include <QStandardItemModel>

#include <cstdint>

#include "Source/Ledra/remote/service/remote_records.h"
#include "Source/Ledra/remote/remote_time.h"
#include "qor/array.h"
#include "qor/vcl/query.h"

class LedraService;


class RemoteVersionList {
public:
    // The columns of the model in order; ID, itemID and DESCRIPTION are hidden in the
    // window.
    enum Field { ID, itemID, createBy, mimeType, createDate, modifiedDate, DESCRIPTION, fieldCount };
    static constexpr const char* illegalResult = "Illegal result";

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
