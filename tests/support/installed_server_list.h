#pragma once
// The remote items' server list during a test: a REMOTE_SERVER row of the id for the
// URL, a server list that reads it, installed as the list every remote item asks until
// the object goes.

#include <memory>
#include <string>

#include "Source/Ledra/remote/remote_servers.h"
#include "Source/Ledra/remote/remote_services.h"
#include "tests/support/remote_server_rows.h"

namespace qor_test {

class InstalledServerList {
public:
    InstalledServerList(const QSqlDatabase& connection, int id, const std::string& url)
    {
        addRemoteServer(connection, id, "main", url);
        list = std::make_unique<RemoteServerList>();
        installed() = list.get();
    }
    ~InstalledServerList() { installed() = nullptr; }
    InstalledServerList(const InstalledServerList&) = delete;
    InstalledServerList& operator=(const InstalledServerList&) = delete;

    RemoteServerList* operator->() const { return list.get(); }

private:
    static RemoteServerList*& installed()
    {
        static RemoteServerList* current = nullptr;
        return current;
    }

    std::unique_ptr<RemoteServerList> list;
    const RemoteServerSourceInstaller listInstalled{[]() { return installed(); }};
};

} // namespace qor_test
