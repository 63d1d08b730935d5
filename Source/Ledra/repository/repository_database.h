#pragma once
// The name under which the client opens its repository database (the alias LEDRA):
// every statement of the repository runs on the calling thread's connection to it.

constexpr const char* repositoryDatabaseName = "ledraDB";
