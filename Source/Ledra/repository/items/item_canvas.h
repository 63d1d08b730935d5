#pragma once
// What the items draw their child list on. The repository paints nothing itself: an
// item answers a cell's text and hands icons, by their ids, to a canvas that the
// client implements over its painter, where the pictures live. The grid's frame is
// chosen the same way, by kind.

#include "qor/string.h"

// The pictures an item shows: the icons of the kinds, the status overlays, the sort
// marks of a header.
enum class ItemIcon {
    none,
    root,
    folder,
    personalFolder,
    bookmarkFolder,
    companyFolder,
    xsltFolder,
    templateFolder,
    syncFolder,
    sourceFolder,
    releaseFolder,
    folderReference, // the overlay of a mapped folder and of a file reference
    file,
    reserved,        // the overlay of a reserved file
    alias,           // the overlay of an alias
    languageDocument,
    taskList,
    task,
    personalTrash,
    testFolder,
    testProtocol,
    cryptoFile,
    remoteFolder,
    sortAscending,
    sortDescending,
};

// A cell of the grid, in the canvas's pixels.
struct CellRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

class ItemCanvas {
public:
    // The width of the text in the canvas's font.
    virtual int textWidth(const qor::STRING& text) = 0;
    // Draws the icon with its top left corner at (left, top); nothing for none.
    virtual void drawIcon(int left, int top, ItemIcon icon) = 0;

protected:
    ~ItemCanvas() = default;
};

// The frames the main window shows a container's children in (THE_ITEM::getBrowserFrame):
// the client makes each on first use.
enum class BrowserFrameKind {
    items,    // the shared item grid
    taskList, // the task lists' grid with its filter bar
};
