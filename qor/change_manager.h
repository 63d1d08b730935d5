#pragma once
// Two small structures through which parts of a program keep track of each other:
// an intrusive doubly linked list, and the hub through which the views of an
// edited XML document tell each other of changes. Neither locks: they are used from
// the thread that owns them (or under their owner's lock).

#include <cstdint>

#include "qor/array.h"

namespace qor::xml {
class Document;
class Element;
class XmlWithAttributes;
class XmlContainer;
} // namespace qor::xml

namespace qor {

// An entry carries its own links. Its destructor joins its neighbours but knows
// nothing of a container: take it out with ListContainer::removeElement first.
class ListEntry {
public:
    ListEntry() = default;
    ListEntry(const ListEntry&) = delete;
    ListEntry& operator=(const ListEntry&) = delete;
    virtual ~ListEntry();
    virtual bool isValid() const { return true; }

    // Links entry directly after this one.
    void insertAfter(ListEntry* entry);

    ListEntry* getNext() const { return next; }
    ListEntry* getPrevious() const { return previous; }

private:
    friend class ListContainer;

    // Joins the neighbours and clears this entry's links.
    void unlink();

    ListEntry* next = nullptr;
    ListEntry* previous = nullptr;
};

// A list of entries that knows only its ends and its count.
class ListContainer : public Container {
public:
    ListContainer() = default;
    ListContainer(const ListContainer&) = delete;
    ListContainer& operator=(const ListContainer&) = delete;

    // Both are ignored while the list is being cleared, so that entries' destructors
    // may try to take themselves out.
    void addElement(ListEntry* entry);
    // Links entry directly after position, or at the front when position is null.
    void insertElementAfter(ListEntry* position, ListEntry* entry);
    // Returns the entry, which the caller then owns.
    ListEntry* removeElement(ListEntry* entry);
    // Destroys every entry.
    void clear();

    ListEntry* getFirst() const { return first; }
    ListEntry* getLast() const { return last; }

private:
    bool clearing = false;
    ListEntry* first = nullptr;
    ListEntry* last = nullptr;
};

class ChangeManager;

// A view of a document. It registers with its manager when made and takes itself
// out when destroyed; the manager's destruction destroys the views still registered.
class DocumentViewer {
public:
    explicit DocumentViewer(ChangeManager* manager);
    DocumentViewer(const DocumentViewer&) = delete;
    DocumentViewer& operator=(const DocumentViewer&) = delete;
    virtual ~DocumentViewer();

    virtual void containerChanged(xml::Document* document, xml::XmlContainer* container) = 0;
    virtual void dataChanged(xml::Document* document, xml::Element* node) = 0;
    virtual void elementChanged(xml::Document* document, xml::Element* element) = 0;
    virtual void attributesChanged(xml::Document* document, xml::XmlWithAttributes* node) = 0;

    ChangeManager* getManager() const { return manager; }

protected:
    ChangeManager* manager;
};

// Passes a change made through one view on to every other view, in list order. A
// null sender notifies every view (the owner changed the document itself). A view
// may delete itself or others while told; each view still listed is told once.
class ChangeManager {
public:
    explicit ChangeManager(xml::Document* document = nullptr) : document(document) {}
    ChangeManager(const ChangeManager&) = delete;
    ChangeManager& operator=(const ChangeManager&) = delete;

    // Leaves the modified flag as it is.
    void notifyContainerChanged(DocumentViewer* sender, xml::XmlContainer* container);
    // These three set the modified flag first.
    void notifyDataChanged(DocumentViewer* sender, xml::Element* node);
    void notifyElementChanged(DocumentViewer* sender, xml::Element* element);
    void notifyAttributesChanged(DocumentViewer* sender, xml::XmlWithAttributes* node);

    xml::Document* getDocument() const { return document; }
    void setDocument(xml::Document* newDocument) { document = newDocument; }
    // Set by the changes; only the owner clears it.
    bool isModified() const { return modified; }
    void setModified(bool value) { modified = value; }
    // In the order of registration.
    const ArrayOfPointer<DocumentViewer>& getViewers() const { return viewers; }

private:
    friend class DocumentViewer;

    template <class Notify>
    void notifyOthers(DocumentViewer* sender, Notify notify);

    xml::Document* document;
    bool modified = false;
    // Owns the views: its destruction deletes those still listed, each once.
    ArrayOfPointer<DocumentViewer> viewers;
};

} // namespace qor
