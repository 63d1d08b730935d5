#pragma once
// What the two users of multi_user_test.cpp store, known to their sessions
// (multi_user_member.cpp) and to the test that checks the storage folder after them.

constexpr const char* teamFolderName = "Team";
constexpr const char* firstDocumentName = "Plan";
constexpr const char* firstDocumentText = "The first user's plan.\n";
constexpr const char* secondDocumentName = "Notes";
constexpr const char* secondDocumentText = "The second user's notes, a little longer.\n";
