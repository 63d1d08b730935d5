#pragma once
// The item kinds: the codes that the column ITEM_TYPE of ITEM_TREE stores, one per
// factory, in the order of the kind table. Only the factories know their kinds' names
// and flags; code compares against these names, never against bare numbers.

namespace ItemKind {

constexpr int virtualRoot = -1; // above all volume roots; no row
constexpr int folder = 0;
constexpr int file = 1;
constexpr int syncFolder = 2;
constexpr int sourceFolder = 3;
constexpr int release = 4;
constexpr int personalFolder = 5;
constexpr int personalTrash = 6;
constexpr int taskList = 7;
constexpr int task = 8;
constexpr int companyFolder = 9;
constexpr int fileReference = 10;
constexpr int folderReference = 11;
constexpr int alias = 12;
constexpr int bookmarkFolder = 13;
constexpr int webFolder = 14;
constexpr int menuFolder = 15;
constexpr int multiLanguageDoc = 16;
constexpr int translation = 17;
constexpr int xsltFolder = 18;
constexpr int personalTemplateFolder = 19;
constexpr int publicTemplateFolder = 20;
constexpr int archiveFolder = 21;
constexpr int testFolder = 22;
constexpr int testStep = 23;
constexpr int testProtocol = 24;
constexpr int testProtocolStep = 25;
constexpr int remoteFolder = 26;
constexpr int remoteFile = 27;
constexpr int encryptedFile = 28;
constexpr int remoteEncryptedFile = 29;

} // namespace ItemKind
