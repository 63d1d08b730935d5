#pragma once
// The remote items' server list during a test: a REMOTE_SERVER row of the id for the
// URL, a server window that reads it, installed as the list every remote item asks
// until the object goes.

#include <memory>
#include <string>

#include "Source/Ledra/remote/dialogs/remote_server_form.h"
#include "Source/Ledra/remote/remote_items.h"
#include "tests/support/remote_server_rows.h"

namespace qor_test {

class InstalledServerList {
public:
    InstalledServerList(const QSqlDatabase& connection, int id, const std::string& url)
    {
        addRemoteServer(connection, id, "main", url);
        form = std::make_unique<TRemoteServerForm>();
        installed() = form.get();
        before = setRemoteServers([]() { return installed(); });
    }
    ~InstalledServerList()
    {
        setRemoteServers(before);
        installed() = nullptr;
    }
    InstalledServerList(const InstalledServerList&) = delete;
    InstalledServerList& operator=(const InstalledServerList&) = delete;

    TRemoteServerForm* operator->() const { return form.get(); }

private:
    static TRemoteServerForm*& installed()
    {
        static TRemoteServerForm* current = nullptr;
        return current;
    }

    std::unique_ptr<TRemoteServerForm> form;
    RemoteServerSource before = nullptr;
};

} // namespace qor_test
