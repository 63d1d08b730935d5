#pragma once
// The texts with which the item model, the remote items and the client's actions
// refuse an operation, in one table, so that one refusal reads the same wherever it
// is raised. Callers throw them (ItemError, or LibraryException in the remote items),
// some with a name or a path after the text.

#include <cstddef>
#include <cstdint>
#include <iterator>

enum class Refusal : uint8_t {
    noLocalPath,         // a folder without a local directory
    noFileLocalPath,     // a file whose parent has no local path
    permissionDenied,    // the user lacks the permission the operation needs
    internalError,       // the program's own fault: a form in the wrong mode, a window not installed
    illegalName,         // followed by the name isLegalItemName refuses
    nameTaken,           // followed by the name the unique index refuses
    noKind,              // followed by a kind code whose factory is missing or makes another class
    fileNotFound,        // a remote file the server does not know
    illegalResult,       // a remote answer without the list it should hold
    noVersion,           // a version number that no version has
    noFileRecord,        // a file without its I_FILES row
    cannotReserve,       // the reservation operations'
    cannotUnreserve,
    cannotCancel,
    fileNotReserved,     // a check-in of a file the user does not hold
    permissionOnTarget,  // the moves, copies and deletes of the item tree
    targetNotAcceptable,
    targetBelowItem,
    permissionOnSource,
    cannotDelete,
    notDeleted,
    cannotPurge,
    noImages,            // the image browser with nothing to show
};

namespace refusal_table {

struct Row {
    Refusal refusal;
    const char* text;
};

// In the enumeration's order.
inline constexpr Row rows[] = {
    {Refusal::noLocalPath, "Don't know local path"},
    {Refusal::noFileLocalPath, "No local Path"},
    {Refusal::permissionDenied, "Permission denied"},
    {Refusal::internalError, "Internal Error"},
    {Refusal::illegalName, "Illegal item name: "},
    {Refusal::nameTaken, "The folder already holds an item named "},
    {Refusal::noKind, "No item kind "},
    {Refusal::fileNotFound, "File not found"},
    {Refusal::illegalResult, "Illegal result"},
    {Refusal::noVersion, "No version available"},
    {Refusal::noFileRecord, "File record not found"},
    {Refusal::cannotReserve, "Item cannot be reserved"},
    {Refusal::cannotUnreserve, "Item cannot be unreserved"},
    {Refusal::cannotCancel, "Item cannot be canceled"},
    {Refusal::fileNotReserved, "File cannot be unreserved"},
    {Refusal::permissionOnTarget, "Permission on target denied"},
    {Refusal::targetNotAcceptable, "Target not acceptable"},
    {Refusal::targetBelowItem, "New target cannot be a children of the item to move"},
    {Refusal::permissionOnSource, "Permission on source denied"},
    {Refusal::cannotDelete, "Cannot delete item"},
    {Refusal::notDeleted, "Cannot purge items not deleted"},
    {Refusal::cannotPurge, "Cannot purge item"},
    {Refusal::noImages, "No Images found"},
};

consteval bool inOrder()
{
    for (std::size_t i = 0; i < std::size(rows); ++i)
        if (static_cast<std::size_t>(rows[i].refusal) != i)
            return false;
    return static_cast<std::size_t>(Refusal::noImages) + 1 == std::size(rows);
}
static_assert(inOrder(), "every refusal has its row, in the enumeration's order");

} // namespace refusal_table

// The refusal's text.
constexpr const char* refusalText(Refusal refusal) { return refusal_table::rows[static_cast<std::size_t>(refusal)].text; }
