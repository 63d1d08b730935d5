/*
 * Checks a linked list whose entries may leave it at any time, and a change manager that passes
 * document notices to its viewers. A viewer registers with the manager when it is built and leaves
 * when it is destroyed; the manager deletes those still registered at its own end. The tests
 * therefore turn on order and lifetime: who is told, in which order, and what happens when a
 * viewer is deleted in the middle of a notice. Entries and viewers write to a shared log, which
 * has to be created before the list or manager so that it outlives them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor/change_manager.h"

namespace {

using qor::ChangeManager;
using qor::DocumentViewer;
using qor::ListContainer;
using qor::ListEntry;

// ---- the linked list

// Writes its name into a log when destroyed; may try to take itself out of a list.
class NamedEntry : public ListEntry {
public:
    // The list is optional. It is given only when the entry should try to remove itself while the
    // list is deleting it.
    NamedEntry(std::string name, std::vector<std::string>& log, ListContainer* removeFrom = nullptr)
        : name(std::move(name)), log(log), removeFrom(removeFrom)
    {
    }
    ~NamedEntry() override
    {
        // Runs before the base class destructor, so the entry still has its links at this point.
        if (removeFrom)
            removeFrom->removeElement(this);
        log.push_back(name);
    }
    std::string name;

private:
    std::vector<std::string>& log;
    ListContainer* removeFrom;
};

// The cast is unchecked, so this may be used only on lists that hold nothing but NamedEntry
// objects.
std::string nameOf(const ListEntry* entry)
{
    return static_cast<const NamedEntry*>(entry)->name;
}

// The names from first to last, checked against the walk from last to first.
std::string contents(const ListContainer& list)
{
    // The backward walk puts each name in front, so sound links give the same text both ways.
    // Names must be one letter long, because the length of the text is compared with the size of
    // the list.
    std::string forward, backward;
    for (const ListEntry* e = list.getFirst(); e; e = e->getNext())
        forward += nameOf(e);
    for (const ListEntry* e = list.getLast(); e; e = e->getPrevious())
        backward.insert(0, nameOf(e));
    EXPECT_EQ(forward, backward) << "links disagree";
    EXPECT_EQ(forward.size(), list.size());
    return forward;
}

TEST(ListContainer, RemovalJoinsTheNeighboursAndMovesTheEnds)
{
    // The rows take out the middle, the first, the last and all entries. After {1, 0} only C is
    // right, which needs the removal of B to have joined A and C before A goes.
    struct Case {
        std::vector<int> removals; // indexes of A, B, C
        const char* left;
    };
    const Case cases[] = {
        {{1}, "AC"},
        {{1, 0}, "C"},
        {{0}, "BC"},
        {{2}, "AB"},
        {{0, 1, 2}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        ListContainer list;
        NamedEntry a("A", log), b("B", log), cEntry("C", log);
        NamedEntry* entries[] = {&a, &b, &cEntry};
        for (NamedEntry* e : entries)
            list.addElement(e);
        std::string removed;
        for (int index : c.removals) {
            ListEntry* out = list.removeElement(entries[index]);
            EXPECT_EQ(out, entries[index]);
            // A removed entry must forget its neighbours, or its later destruction could still
            // change the links of a list it has left.
            EXPECT_EQ(out->getNext(), nullptr);
            EXPECT_EQ(out->getPrevious(), nullptr);
            removed += entries[index]->name;
        }
        SCOPED_TRACE("removed " + removed);
        EXPECT_EQ(contents(list), c.left);
        if (list.size() == 0) {
            EXPECT_EQ(list.getFirst(), nullptr);
            EXPECT_EQ(list.getLast(), nullptr);
        }
        // The entries live on the stack: take the rest out before they go.
        while (ListEntry* e = list.getFirst())
            list.removeElement(e);
        EXPECT_EQ(list.size(), 0u);
    }
}

TEST(ListContainer, ClearDestroysEveryEntryAndIgnoresTheirRemovals)
{
    std::vector<std::string> log;
    ListContainer list;
    list.addElement(new NamedEntry("A", log));
    list.addElement(new NamedEntry("B", log, &list)); // takes itself out while destroyed
    list.addElement(new NamedEntry("C", log));
    // The entries are created with new because clear deletes them. B asks to be removed while this
    // runs; that request must change nothing, so each name appears once and in list order.
    list.clear();
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.getFirst(), nullptr);
    EXPECT_EQ(list.getLast(), nullptr);

    // The list works again after clearing.
    NamedEntry d("D", log);
    list.addElement(&d);
    EXPECT_EQ(contents(list), "D");
    list.removeElement(&d);
    EXPECT_EQ(contents(list), "");
}

TEST(ListEntry, InsertAfterAndDestructionKeepTheChainLinked)
{
    std::vector<std::string> log;
    NamedEntry a("A", log), c("C", log);
    // The argument goes behind the entry it is called on. Here C follows A, and B is then put
    // between the two.
    a.insertAfter(&c);
    auto* b = new NamedEntry("B", log);
    a.insertAfter(b);
    EXPECT_EQ(a.getNext(), b);
    EXPECT_EQ(b->getNext(), &c);
    EXPECT_EQ(c.getPrevious(), b);
    EXPECT_EQ(b->getPrevious(), &a);

    // No list is involved: the entry's own destructor joins its neighbours. Without that, A and C
    // would be left pointing at freed memory.
    delete b;
    EXPECT_EQ(a.getNext(), &c);
    EXPECT_EQ(c.getPrevious(), &a);
}

// ---- the change manager

// Logs every notice it gets as "<name>:<kind>" and its destruction as "~<name>".
class LoggingViewer : public DocumentViewer {
public:
    // The base class constructor registers the viewer, so a plain new is enough and the tests need
    // not keep the pointer.
    LoggingViewer(ChangeManager* manager, std::string name, std::vector<std::string>& log)
        : DocumentViewer(manager), name(std::move(name)), log(log)
    {
    }
    ~LoggingViewer() override { log.push_back("~" + name); }

    void containerChanged(qor::xml::Document* document, qor::xml::XmlContainer*) override { note(document, "container"); }
    void dataChanged(qor::xml::Document* document, qor::xml::Element*) override { note(document, "data"); }
    void elementChanged(qor::xml::Document* document, qor::xml::Element*) override { note(document, "element"); }
    void attributesChanged(qor::xml::Document* document, qor::xml::XmlWithAttributes*) override
    {
        note(document, "attributes");
    }

    // Set by each notice, to show that the manager hands on its own document.
    qor::xml::Document* seenDocument = nullptr;

private:
    void note(qor::xml::Document* document, const char* kind)
    {
        seenDocument = document;
        log.push_back(name + ":" + kind);
    }

    std::string name;
    std::vector<std::string>& log;
};

// Only its address is used: the manager passes it on unread.
char documentStandIn;
qor::xml::Document* const theDocument = reinterpret_cast<qor::xml::Document*>(&documentStandIn);

TEST(ChangeManager, NoticesReachEveryViewerButTheSender)
{
    enum Kind { container, data, element, attributes };
    struct Case {
        Kind kind;
        // The sender already knows of its change and is skipped. A null sender means that no
        // viewer is left out.
        int sender; // index of the sending viewer, -1 for none
        std::vector<std::string> calls;
        bool modified;
    };
    // The last column shows which kinds count as a change to the document: data, element and
    // attributes set the flag, a container notice does not.
    const Case cases[] = {
        {data, 1, {"V1:data", "V3:data"}, true},
        {container, -1, {"V1:container", "V2:container", "V3:container"}, false},
        {container, 0, {"V2:container", "V3:container"}, false},
        {element, 2, {"V1:element", "V2:element"}, true},
        {attributes, -1, {"V1:attributes", "V2:attributes", "V3:attributes"}, true},
    };
    for (const Case& c : cases) {
        // Takes the first expected call as the label, so each row needs at least one.
        SCOPED_TRACE(c.calls.front());
        std::vector<std::string> log;
        ChangeManager manager(theDocument);
        auto* v1 = new LoggingViewer(&manager, "V1", log);
        auto* v2 = new LoggingViewer(&manager, "V2", log);
        auto* v3 = new LoggingViewer(&manager, "V3", log);
        LoggingViewer* viewers[] = {v1, v2, v3};
        DocumentViewer* sender = c.sender < 0 ? nullptr : viewers[c.sender];
        switch (c.kind) {
        case container:
            manager.notifyContainerChanged(sender, nullptr);
            break;
        case data:
            manager.notifyDataChanged(sender, nullptr);
            break;
        case element:
            manager.notifyElementChanged(sender, nullptr);
            break;
        case attributes:
            manager.notifyAttributesChanged(sender, nullptr);
            break;
        }
        EXPECT_EQ(log, c.calls);
        EXPECT_EQ(manager.isModified(), c.modified);
        for (LoggingViewer* v : viewers) {
            // The sender was not told, so its seenDocument is still null.
            if (v != sender) {
                EXPECT_EQ(v->seenDocument, theDocument);
            }
        }
    }
}

TEST(ChangeManager, ContainerNoticeLeavesASetFlagSet)
{
    std::vector<std::string> log;
    ChangeManager manager(theDocument);
    new LoggingViewer(&manager, "V1", log);
    // The first half shows that a container notice does not clear the flag, the second that it
    // does not set it either.
    manager.notifyDataChanged(nullptr, nullptr);
    manager.notifyContainerChanged(nullptr, nullptr);
    EXPECT_TRUE(manager.isModified());
    manager.setModified(false);
    manager.notifyContainerChanged(nullptr, nullptr);
    EXPECT_FALSE(manager.isModified());
}

TEST(ChangeManager, DestroyedViewerLeavesTheOthersInOrder)
{
    std::vector<std::string> log;
    ChangeManager manager(theDocument);
    auto* v1 = new LoggingViewer(&manager, "V1", log);
    auto* v2 = new LoggingViewer(&manager, "V2", log);
    auto* v3 = new LoggingViewer(&manager, "V3", log);
    delete v2;
    ASSERT_EQ(manager.getViewers().size(), 2u);
    EXPECT_EQ(manager.getViewers()[0], v1);
    EXPECT_EQ(manager.getViewers()[1], v3);
    // Drops the "~V2" written by the deletion, so that only the notices are compared.
    log.clear();
    manager.notifyDataChanged(nullptr, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"V1:data", "V3:data"}));
}

// Deletes itself, or another viewer, when told of a change.
class DeletingViewer : public LoggingViewer {
public:
    using LoggingViewer::LoggingViewer;
    // Null for a viewer that deletes nothing. It is not reset after the deletion, so a viewer that
    // deletes another one may be told only once.
    DocumentViewer* victim = nullptr;

    void dataChanged(qor::xml::Document* document, qor::xml::Element* node) override
    {
        // Logged before the deletion, so a viewer's own notice stands ahead of the "~" entry it
        // causes.
        LoggingViewer::dataChanged(document, node);
        if (victim)
            delete victim; // may be this viewer: nothing of it is touched afterwards
    }
};

TEST(ChangeManager, ViewerDeletedWhileToldLeavesTheRestToldOnceInOrder)
{
    struct Case {
        int deleter; // index of the viewer that deletes when told
        int victim;  // index of the viewer it deletes
        std::vector<std::string> log;
    };
    // In the last row V2, at index 1, deletes V1 at index 0. V3 moves from index 2 to index 1, so
    // a loop that simply went on to index 2 would miss it.
    const Case cases[] = {
        {0, 0, {"V1:data", "~V1", "V2:data", "V3:data"}},
        {1, 1, {"V1:data", "V2:data", "~V2", "V3:data"}},
        {2, 2, {"V1:data", "V2:data", "V3:data", "~V3"}},
        // A viewer deleted before its turn is not told at all.
        {0, 2, {"V1:data", "~V3", "V2:data"}},
        // One deleted after its turn does not make the next one be skipped.
        {1, 0, {"V1:data", "V2:data", "~V1", "V3:data"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("V" + std::to_string(c.deleter + 1) + " deletes V" + std::to_string(c.victim + 1));
        std::vector<std::string> log;
        ChangeManager manager(theDocument);
        DeletingViewer* viewers[3];
        for (int i = 0; i < 3; ++i)
            viewers[i] = new DeletingViewer(&manager, "V" + std::to_string(i + 1), log);
        // Set after all three are built, because a viewer may delete one that is created later.
        viewers[c.deleter]->victim = viewers[c.victim];
        manager.notifyDataChanged(nullptr, nullptr);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(manager.getViewers().size(), 2u);
        // The list gives -1 for an entry it does not hold, so the deleted viewer is really out of
        // it, and not merely some other one.
        EXPECT_EQ(manager.getViewers().findElement(viewers[c.victim]), -1);
    }
}

TEST(ChangeManager, DestructionDeletesEachRegisteredViewerOnce)
{
    std::vector<std::string> log;
    {
        // The inner block ends the manager's life before the log is read.
        ChangeManager manager(theDocument);
        new LoggingViewer(&manager, "V1", log);
        auto* v2 = new LoggingViewer(&manager, "V2", log);
        new LoggingViewer(&manager, "V3", log);
        new LoggingViewer(&manager, "V4", log);
        delete v2; // its owner got there first
        // Removes the "~V2" entry, so a second deletion of V2 by the manager would show up in the
        // comparison.
        log.clear();
    }
    // Each viewer took itself out of the list while the list was being destroyed.
    EXPECT_EQ(log, (std::vector<std::string>{"~V1", "~V3", "~V4"}));
}

} // namespace
