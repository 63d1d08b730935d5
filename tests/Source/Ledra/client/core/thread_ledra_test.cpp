// The client's jobs: the selection jobs' convention of working through the selected
// items, and what a job holds of its items.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Source/Ledra/client/core/thread_ledra.h"
#include "tests/Source/Ledra/client/core/progress/progress_support.h"
#include "tests/support/stand_in_kinds.h"

namespace {

using qor::SharedObjectPointer;
using qor_test::StandInItem;

// A selection job that records the items it works on, and asks itself to stop before
// it begins or after working on the item of an id.
class SelectionJob : public ThreadLedra {
public:
    void perform() override
    {
        // Stopping ahead of forEachSelected separates two cases of the table: with a selection of
        // 1 and 2 nothing is worked on, while a job without a selection still works on its own
        // item and records "5 ".
        if (stopFirst)
            stopThread();
        forEachSelected([this](THE_ITEM& current) {
            // During each call the job's item must be the very object passed in. If it is not, the
            // extra words land in the record and the comparison with the expected text fails.
            worked += std::to_string(current.ID) + (&current == item.get() ? " " : "(not the job's item) ");
            if (current.ID == stopAfter)
                stopThread();
        });
    }
    const char* getTitle() const override { return "Delete"; }

    bool stopFirst = false;
    // Zero means no stop, since the ids in the table start at 1.
    int stopAfter = 0;
    std::string worked;
};

ItemPointer itemOf(int id) { return ItemPointer(new StandInItem(nullptr, id, 0)); }

TEST(ThreadLedra, ASelectionJobWorksOnItsItemOrOnEachSelectedItemUntilAStop)
{
    // The last column is the id of the job's item afterwards, 0 for none. A job with item 5 and
    // selection 1, 2, 3 that stops after 2 records "1 2 " and ends with item 2; item 5 stays only
    // where no selected item was reached.
    const struct {
        const char* name;
        int item;
        std::vector<int> selection;
        int stopAfter;
        bool stoppedFirst;
        const char* worked;
        int itemAfter;
    } cases[] = {
        {"no selection", 5, {}, 0, false, "5 ", 5},
        {"no selection, no item", 0, {}, 0, false, "", 0},
        {"no selection, stopped before it began", 5, {}, 0, true, "5 ", 5},
        {"a selection", 5, {1, 2, 3}, 0, false, "1 2 3 ", 3},
        {"a stop after the second", 5, {1, 2, 3}, 2, false, "1 2 ", 2},
        {"a stop after the last", 5, {1, 2, 3}, 3, false, "1 2 3 ", 3},
        {"stopped before it began", 5, {1, 2}, 0, true, "", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SharedObjectPointer<SelectionJob> job(new SelectionJob);
        if (c.item)
            job->item = itemOf(c.item);
        // Writing to the index one past the end appends, so the items keep the order of the table.
        for (int id : c.selection)
            job->selection.elementAt(job->selection.size()) = itemOf(id);
        job->stopAfter = c.stopAfter;
        job->stopFirst = c.stoppedFirst;
        job->startThread();
        // The record and the item are read only once the job has ended; a job still running could
        // be changing them.
        ASSERT_TRUE(progress_test::waitForEnd(*job));
        EXPECT_EQ(job->worked, c.worked);
        EXPECT_EQ(job->item ? job->item->ID : 0, c.itemAfter);
        EXPECT_TRUE(job->isFinished());
    }
}

// An item that notes its end.
class NotedItem : public StandInItem {
public:
    NotedItem(int id, std::vector<int>& ended) : StandInItem(nullptr, id, 0), ended(ended) {}
    ~NotedItem() override { ended.push_back(ID); }

private:
    // Refers to the test's vector, which therefore has to be declared before the job and outlive
    // its items.
    std::vector<int>& ended;
};

TEST(ThreadLedra, AJobReleasesItsSelectionThenItsItem)
{
    std::vector<int> ended;
    {
        const SharedObjectPointer<SelectionJob> job(new SelectionJob);
        job->item = ItemPointer(new NotedItem(9, ended));
        job->selection.elementAt(0) = ItemPointer(new NotedItem(1, ended));
        job->selection.elementAt(1) = ItemPointer(new NotedItem(2, ended));
        EXPECT_EQ(job->selection.getGrowthStep(), 32u);
    }
    // The block's end dropped the job and with it the last pointers to the three items. Which of
    // the two selected items goes first is left open; only item 9 has a fixed place, at the end.
    ASSERT_EQ(ended.size(), 3u) << "an item outlived the job";
    EXPECT_EQ(ended.back(), 9) << "the item went before the selection";
}

} // namespace
