#pragma once
// A stand-in container whose save first runs a hook on the thread that saves it: a test
// holds a job there (on a gate) while it looks at the window the job runs under.

#include <functional>

#include "tests/support/item_rows.h"

namespace qor_test {

// Run before every save of a GatedFolder; the test that sets it clears it.
inline std::function<void()> beforeGatedSave;

class GatedFolder : public StandInItem {
public:
    using StandInItem::StandInItem;
    void save() override
    {
        if (beforeGatedSave)
            beforeGatedSave();
        THE_ITEM::save();
    }
};

} // namespace qor_test
