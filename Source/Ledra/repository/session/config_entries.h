#pragma once
// The entries of the table config that the client reads and writes, and what a
// missing row counts as.

namespace config_entry {

// Integer: the schema version; must equal repositoryVersion. Written by the database
// tool only.
constexpr const char* dbVersion = "dbVersion";
constexpr int missingVersion = -1;
constexpr int repositoryVersion = 8;

// Text: the storage folder (default empty: the start-up asks for it).
constexpr const char* externalStorage = "externalStorage";
// Text: the folder of the XSLT reports.
constexpr const char* reportPath = "reportPath";
constexpr const char* defaultReportPath = "reports/";
// Integer: where the background program goes on indexing the stored files; 0 makes it
// index every stored file again and build the whole full-text index anew.
constexpr const char* indexStart = "indexStart";
// Text, integer and text: the HTTP client's proxy host, its port and the hosts
// reached without it (default empty, 0 and empty).
constexpr const char* proxyServer = "proxyServer";
constexpr const char* proxyPort = "proxyPort";
constexpr const char* noProxy = "noProxy";

} // namespace config_entry
