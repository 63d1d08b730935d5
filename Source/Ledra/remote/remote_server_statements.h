#pragma once
// The statements of the table REMOTE_SERVER.

namespace RemoteServerSql {

// The server list, in the table's order.
constexpr const char* selectServers =
    "select ID, REMOTE_SERVER_NAME, REMOTE_SERVER_URL from remote_server order by ID";
constexpr const char* insertServer = "insert into remote_server (ID, REMOTE_SERVER_NAME, REMOTE_SERVER_URL) "
                                     "values (:ID, :REMOTE_SERVER_NAME, :REMOTE_SERVER_URL)";

} // namespace RemoteServerSql
