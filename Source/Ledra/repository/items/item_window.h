#pragma once
// The main window as the items see it: the one call by which an item shows itself
// (THE_ITEM::open). The client's main window implements it and installs itself at
// start-up; programs without one (the background program) install none, and an item
// then shows nowhere.

#include <cstdint>

class THE_ITEM;

class ItemWindow {
public:
    // Shows the item's children, selects the row of that id (-1: none) and, with
    // recordHistory, puts the previously shown item on the Back history.
    virtual void showItem(THE_ITEM* item, int32_t selectId, bool recordHistory) = 0;

protected:
    ~ItemWindow() = default;
};

// Installs the window (null: none); returns the one it replaces.
ItemWindow* installItemWindow(ItemWindow* window);

// The installed window, or null.
ItemWindow* itemWindow();
