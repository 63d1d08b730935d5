/*
 * Maintains an intrusive doubly linked list and passes document changes from one view to the
 * others. Entries rewire their own links while the container tracks the ends and the count, so
 * membership changes must go through the container to keep the two in step. Views enter the
 * manager's array on construction and leave it on destruction, and the notify methods share one
 * routine that walks a copy of that array.
 */
#include "qor/change_manager.h"

namespace qor {

ListEntry::~ListEntry()
{
    unlink();
}

void ListEntry::unlink()
{
    if (previous)
        previous->next = next;
    if (next)
        next->previous = previous;
    next = nullptr;
    previous = nullptr;
}

void ListEntry::insertAfter(ListEntry* entry)
{
    // Overwrites the entry's old links without joining its former neighbours, so it must not be in
    // a list already.
    entry->previous = this;
    entry->next = next;
    if (next)
        next->previous = entry;
    next = entry;
}

void ListContainer::addElement(ListEntry* entry)
{
    if (clearing || !entry)
        return;
    if (last) {
        last->insertAfter(entry);
    } else {
        entry->next = nullptr;
        entry->previous = nullptr;
        first = entry;
    }
    last = entry;
    ++numElements;
}

void ListContainer::insertElementAfter(ListEntry* position, ListEntry* entry)
{
    if (clearing || !entry)
        return;
    if (!position || !first) {
        entry->previous = nullptr;
        entry->next = first;
        if (first)
            first->previous = entry;
        first = entry;
        // Only an insertion into an empty list makes the new front entry the last one too.
        if (!last)
            last = entry;
    } else {
        position->insertAfter(entry);
        if (position == last)
            last = entry;
    }
    ++numElements;
}

ListEntry* ListContainer::removeElement(ListEntry* entry)
{
    if (clearing || !entry)
        return entry;
    // The ends must move before unlink() clears the links they are read from; for a sole entry
    // both become null.
    if (entry == first)
        first = entry->next;
    if (entry == last)
        last = entry->previous;
    entry->unlink();
    --numElements;
    return entry;
}

void ListContainer::clear()
{
    clearing = true;
    ListEntry* entry = first;
    while (entry) {
        // Read before the delete, since the destructor clears the entry's links and frees it.
        ListEntry* following = entry->next;
        delete entry;
        entry = following;
    }
    numElements = 0;
    first = nullptr;
    last = nullptr;
    clearing = false;
}

DocumentViewer::DocumentViewer(ChangeManager* manager) : manager(manager)
{
    if (manager) {
        DocumentViewer* self = this;
        manager->viewers.addElements(&self, 1);
    }
}

DocumentViewer::~DocumentViewer()
{
    if (!manager)
        return;
    // While the manager's list destroys its views it is already empty here.
    const int index = manager->viewers.findElement(this);
    if (index >= 0)
        manager->viewers.removeElementAt(static_cast<uint32_t>(index));
}

template <class Notify>
void ChangeManager::notifyOthers(DocumentViewer* sender, Notify notify)
{
    // A view told of a change may delete itself or others, which moves the later
    // ones up the list: walk a copy, and tell only those still listed.
    PODarray<DocumentViewer*> toTell;
    toTell.addElements(viewers.getStorage(), viewers.size());
    for (uint32_t i = 0; i < toTell.size(); ++i) {
        DocumentViewer* viewer = toTell[i];
        // The lookup compares addresses only, so a deleted view is never dereferenced. With A, B
        // and C listed and A sending, if B deletes C, only B is told. Views registered meanwhile
        // are not in the copy and miss this change.
        if (viewer != sender && viewers.findElement(viewer) >= 0)
            notify(viewer);
    }
}

void ChangeManager::notifyContainerChanged(DocumentViewer* sender, xml::XmlContainer* container)
{
    notifyOthers(sender, [this, container](DocumentViewer* viewer) { viewer->containerChanged(document, container); });
}

void ChangeManager::notifyDataChanged(DocumentViewer* sender, xml::Element* node)
{
    // Set before the round, so a view that asks isModified() while being told already gets true.
    modified = true;
    notifyOthers(sender, [this, node](DocumentViewer* viewer) { viewer->dataChanged(document, node); });
}

void ChangeManager::notifyElementChanged(DocumentViewer* sender, xml::Element* element)
{
    modified = true;
    notifyOthers(sender, [this, element](DocumentViewer* viewer) { viewer->elementChanged(document, element); });
}

void ChangeManager::notifyAttributesChanged(DocumentViewer* sender, xml::XmlWithAttributes* node)
{
    modified = true;
    notifyOthers(sender, [this, node](DocumentViewer* viewer) { viewer->attributesChanged(document, node); });
}

} // namespace qor
