/*
 * Checks a usage count kept inside the object itself: pointers raise and lower it, and the last
 * one to let go deletes the object only if it was made dynamic. Test objects report their
 * destruction through int references into the test's own frame, so a death can still be checked
 * once the object is gone. The tests start with single objects, go on to assignments, moves and
 * downcasts, and end with arrays and threads, where a lost or doubled count would show as a wrong
 * total. Counters are declared before the pointers, because locals die in reverse order and a
 * pointer's destructor may still write to them.
 */
#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "qor/array.h"
#include "qor/shared_object.h"

namespace {

using qor::SharedObject;
using qor::SharedObjectPointer;

// Counts its destructions in a counter that outlives it.
class Probe : public SharedObject {
public:
    Probe(bool dynamic, int& destroyed) : SharedObject(dynamic), destroyed(destroyed) {}
    virtual ~Probe() { ++destroyed; }

    int& destroyed;
};

class Derived : public Probe {
public:
    Derived(bool dynamic, int& destroyed, int& derivedDestroyed)
        : Probe(dynamic, destroyed), derivedDestroyed(derivedDestroyed)
    {
    }
    // Runs before ~Probe, so deleting one Derived raises both counters by one.
    ~Derived() override { ++derivedDestroyed; }

    int& derivedDestroyed;
};

// A sibling of Derived, so a downcast to Derived must fail on it although both are Probes.
class Other : public Probe {
public:
    using Probe::Probe;
};

using Ptr = SharedObjectPointer<Probe>;

TEST(SharedObject, NewObjectHasCountZeroAndItsFlag)
{
    int destroyed = 0;
    for (bool dynamic : {false, true}) {
        Probe* p = new Probe(dynamic, destroyed);
        EXPECT_EQ(p->getUsageCount(), 0);
        EXPECT_EQ(p->isDynamic(), dynamic);
        // No pointer ever held the object, so nothing else will delete it, whatever its flag.
        delete p;
    }
    EXPECT_EQ(destroyed, 2);
}

TEST(SharedObjectPointer, LastPointerDeletesOnlyDynamicObjects)
{
    for (bool dynamic : {true, false}) {
        SCOPED_TRACE(dynamic ? "dynamic" : "not dynamic");
        int destroyed = 0;
        Probe* raw = new Probe(dynamic, destroyed);
        {
            Ptr first(raw);
            EXPECT_EQ(raw->getUsageCount(), 1);
            {
                Ptr second(first);
                EXPECT_EQ(raw->getUsageCount(), 2);
            }
            EXPECT_EQ(raw->getUsageCount(), 1);
            EXPECT_EQ(destroyed, 0);
        }
        EXPECT_EQ(destroyed, dynamic ? 1 : 0);
        if (!dynamic) {
            // Still alive and usable; held again it counts from 0.
            EXPECT_EQ(raw->getUsageCount(), 0);
            Ptr again(raw);
            EXPECT_EQ(raw->getUsageCount(), 1);
            again.reset();
            EXPECT_EQ(destroyed, 0);
            // The pointers left the object alone at count 0, so the test still owns it and must
            // free it.
            delete raw;
        }
    }
}

TEST(SharedObjectPointer, StackObjectSurvivesItsPointers)
{
    int destroyed = 0;
    {
        Probe local(false, destroyed);
        // The second round shows that falling to 0 leaves the object fit to be held again.
        for (int round = 0; round < 2; ++round) {
            Ptr p(&local);
            Ptr q = p;
            EXPECT_EQ(local.getUsageCount(), 2);
        }
        EXPECT_EQ(local.getUsageCount(), 0);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(SharedObjectPointer, DefaultAndNullPointers)
{
    Ptr empty;
    Ptr null(nullptr);
    EXPECT_EQ(empty, nullptr);
    EXPECT_FALSE(null);
    EXPECT_EQ(empty.get(), nullptr);
    empty.reset();
    empty = null;
    EXPECT_EQ(empty, nullptr);
}

TEST(SharedObjectPointer, AssigningTheHeldObjectChangesNothing)
{
    int destroyed = 0;
    Ptr p(new Probe(true, destroyed));
    Probe* raw = p.get();

    // The object's only count is p's own. Letting go of the old object before counting the new one
    // would take it from 1 to 0 and delete it in the middle of the assignment.
    p = raw;
    EXPECT_EQ(raw->getUsageCount(), 1);
    Ptr& alias = p;
    p = alias;
    EXPECT_EQ(raw->getUsageCount(), 1);
    // Source and target are the same pointer, so clearing the source last would lose the object.
    p = std::move(alias);
    EXPECT_EQ(p.get(), raw);
    EXPECT_EQ(raw->getUsageCount(), 1);

    Ptr q(p);
    p = q; // a different pointer to the same object
    EXPECT_EQ(raw->getUsageCount(), 2);
    EXPECT_EQ(destroyed, 0);
}

TEST(SharedObjectPointer, AssignmentReleasesTheOldAndCountsTheNew)
{
    int destroyedA = 0, destroyedB = 0;
    Probe* a = new Probe(true, destroyedA);
    Probe* b = new Probe(true, destroyedB);
    Ptr holdB(b);

    Ptr p;
    p = a; // to a null pointer: only the new object counts
    EXPECT_EQ(a->getUsageCount(), 1);
    // p was the only holder of a, which therefore dies here, while b goes from 1 to 2.
    p = holdB;
    EXPECT_EQ(destroyedA, 1);
    EXPECT_EQ(b->getUsageCount(), 2);
    p = nullptr;
    EXPECT_EQ(b->getUsageCount(), 1);
    EXPECT_EQ(p, nullptr);
    holdB.reset();
    EXPECT_EQ(destroyedB, 1);
}

TEST(SharedObjectPointer, MovesKeepTheCount)
{
    int destroyed = 0;
    Ptr p(new Probe(true, destroyed));
    Probe* raw = p.get();

    Ptr moved(std::move(p));
    EXPECT_EQ(p, nullptr); // NOLINT: a moved-from pointer is null
    EXPECT_EQ(raw->getUsageCount(), 1);

    int otherDestroyed = 0;
    Ptr target(new Probe(true, otherDestroyed));
    // The target's former object loses its only holder and dies. The count of raw stays 1 because
    // the holder changes, not the number of holders.
    target = std::move(moved);
    EXPECT_EQ(otherDestroyed, 1);
    EXPECT_EQ(moved, nullptr); // NOLINT
    EXPECT_EQ(target.get(), raw);
    EXPECT_EQ(raw->getUsageCount(), 1);
    EXPECT_EQ(destroyed, 0);

    std::vector<Ptr> many;
    // The copies add 100 to the one count target has, giving 101 however often the vector
    // reallocates.
    for (int i = 0; i < 100; ++i)
        many.push_back(target); // growth moves the elements
    EXPECT_EQ(raw->getUsageCount(), 101);
    many.clear();
    target.reset();
    EXPECT_EQ(destroyed, 1);
}

// An object that holds the only counted pointer to another one.
class Node : public SharedObject {
public:
    Node(int& destroyed) : SharedObject(true), destroyed(destroyed) {}
    // The body runs before the member next is destroyed, so a node counts its own death first and
    // then releases its successor, which may die in turn.
    ~Node() { ++destroyed; }

    SharedObjectPointer<Node> next;
    int& destroyed;
};

TEST(SharedObjectPointer, AssigningWhatTheOldObjectHoldsKeepsItAlive)
{
    int destroyed = 0;
    SharedObjectPointer<Node> head(new Node(destroyed));
    head->next = new Node(destroyed);
    Node* second = head->next.get();

    // The right side lives inside the object being released. The second node must be counted (1 to
    // 2) before the old head goes (2 to 1), or it would be deleted along with it.
    head = head->next; // the old head dies and lets go of the second node
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(head.get(), second);
    EXPECT_EQ(second->getUsageCount(), 1);

    head->next = new Node(destroyed);
    // The third node has to be taken out of next before the old head is released. Otherwise the
    // old head would still hold it and destroy it too, making destroyed 3 instead of 2.
    head = std::move(head->next);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(head->getUsageCount(), 1);
    head.reset();
    EXPECT_EQ(destroyed, 3);
}

TEST(SharedObjectPointer, DeletesThroughTheBaseTheWholeObject)
{
    int destroyed = 0, derivedDestroyed = 0;
    // The pointer knows the object only as a Probe, so the virtual destructor is what lets
    // ~Derived run.
    Ptr p(new Derived(true, destroyed, derivedDestroyed));
    p.reset();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(derivedDestroyed, 1);
}

TEST(PtrTemplate, DownCastHoldsOnlyTheRightKind)
{
    int destroyed = 0, derivedDestroyed = 0;
    Ptr derived(new Derived(true, destroyed, derivedDestroyed));
    Ptr other(new Other(true, destroyed));
    {
        PTR_TEMPLATE<Derived> hit(derived);
        // A failed cast gives a null pointer and takes no count, so other stays at 1.
        PTR_TEMPLATE<Derived> miss(other);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit.get(), derived.get());
        EXPECT_EQ(derived->getUsageCount(), 2);
        EXPECT_EQ(miss, nullptr);
        EXPECT_EQ(other->getUsageCount(), 1);
        PTR_TEMPLATE<Derived> copy(hit);
        EXPECT_EQ(derived->getUsageCount(), 3);
        EXPECT_EQ(&hit->derivedDestroyed, &derivedDestroyed);
    }
    EXPECT_EQ(derived->getUsageCount(), 1);
    derived.reset();
    other.reset();
    EXPECT_EQ(derivedDestroyed, 1);
    // Both objects share this counter: one for the Derived and one for the Other.
    EXPECT_EQ(destroyed, 2);
}

TEST(SharedObjectPointer, ArraysKeepCountsThroughSwapsGrowthAndRemoval)
{
    int destroyedA = 0, destroyedB = 0;
    Ptr a(new Probe(true, destroyedA));
    Ptr b(new Probe(true, destroyedB));
    {
        qor::Array<Ptr> list;
        // Writing through elementAt past the end makes the slot first, so an empty array can be
        // filled this way.
        list.elementAt(0) = a;
        list.elementAt(1) = b;
        EXPECT_EQ(a->getUsageCount(), 2);
        // Two elements out of order are exchanged.
        list.sortRange(0, 1, [](const Ptr*, const Ptr*, std::intptr_t) { return 1; });
        // The comparator answers 1, so the first element ranks as greater and the two change
        // places. Each object still has its local pointer and one slot.
        ASSERT_EQ(list[0], b);
        EXPECT_EQ(a->getUsageCount(), 2);
        EXPECT_EQ(b->getUsageCount(), 2);
        // a is now held by the local pointer, slot 1 and slot 200.
        list.elementAt(200) = a; // grows and relocates the block
        EXPECT_EQ(a->getUsageCount(), 3);
        EXPECT_EQ(list.findElement(b), 0);
        // Removal shifts the later elements down. The first call drops b from slot 0, and the
        // second drops the a that moved there from slot 1, leaving a one slot near the end.
        list.removeElementAt(0);
        list.removeElementAt(0);
        EXPECT_EQ(a->getUsageCount(), 2);
        EXPECT_EQ(b->getUsageCount(), 1);
    }
    EXPECT_EQ(a->getUsageCount(), 1);
    a.reset();
    b.reset();
    EXPECT_EQ(destroyedA + destroyedB, 2);
}

// Every object's count is its holders outside the array plus its slots in it, through
// insertion at the front, growth, sorting and removal.
TEST(SharedObjectPointer, ArraysKeepCountsThroughInsertionAndSorting)
{
    // Every object in this test is a Numbered, which is what makes the static_casts below valid.
    struct Numbered : Probe {
        Numbered(int number, int& destroyed) : Probe(true, destroyed), number(number) {}
        int number;
    };
    int destroyed = 0;
    std::vector<SharedObjectPointer<Probe>> objects;
    // 17 and 40 share no factor, so the numbers 0 to 39 each occur once but out of order: 0, 17,
    // 34, 11 and so on.
    for (int i = 0; i < 40; ++i)
        objects.emplace_back(new Numbered((i * 17) % 40, destroyed));
    // The 1 is the pointer in objects. A failed ASSERT leaves only this lambda, so the test itself
    // goes on.
    auto expectCounts = [&objects](const qor::Array<Ptr>& list) {
        for (const Ptr& object : objects) {
            int slots = 0;
            for (uint32_t i = 0; i < list.size(); ++i)
                slots += list[i] == object;
            ASSERT_EQ(object->getUsageCount(), 1 + slots);
        }
    };
    {
        qor::Array<Ptr> list;
        for (const Ptr& object : objects) {
            list.insertElementAt(object, 0); // shifts every element up, growing past 32
            list.insertElementAt(object, list.size() / 2);
        }
        expectCounts(list);
        // Both bounds are inclusive, here 0 and 79. Each number is present twice, so the check
        // afterwards allows equal neighbours.
        list.sortRange(0, list.size() - 1, [](const Ptr* a, const Ptr* b, std::intptr_t) {
            return static_cast<const Numbered*>(a->get())->number - static_cast<const Numbered*>(b->get())->number;
        });
        for (uint32_t i = 1; i < list.size(); ++i)
            ASSERT_LE(static_cast<const Numbered*>(list[i - 1].get())->number,
                      static_cast<const Numbered*>(list[i].get())->number);
        expectCounts(list);
        // The array shrinks while i grows, so this takes the elements first at 0, 2, 4 up to 58.
        // After sorting these are one of each pair numbered 0 to 29, whose objects drop to one
        // slot while the others keep two.
        for (uint32_t i = 0; i < 30; ++i)
            list.removeElementAt(i);
        expectCounts(list);
    }
    for (const Ptr& object : objects)
        EXPECT_EQ(object->getUsageCount(), 1);
    objects.clear();
    EXPECT_EQ(destroyed, 40);
}

TEST(SharedObjectPointer, CountsStayRightAcrossThreads)
{
    int destroyed = 0;
    Ptr shared(new Probe(true, destroyed));
    constexpr int threads = 4;
    constexpr int rounds = 20000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // Each worker captures its own counted copy. Together they raise and lower one count
        // 160000 times, so an update that isn't atomic would likely leave it off.
        workers.emplace_back([source = shared] {
            for (int i = 0; i < rounds; ++i) {
                Ptr copy(source);
                Ptr another = copy;
            }
        });
    }
    // The captured copies go away with their threads, so the count is back to 1 only after the
    // joins.
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(shared->getUsageCount(), 1);
    EXPECT_EQ(destroyed, 0);
    shared.reset();
    EXPECT_EQ(destroyed, 1);
}

} // namespace
