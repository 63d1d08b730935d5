// What choosing a popup entry does: the action performs on the window's target item,
// and its result, or its failure, gives the window's reaction; the collected list is
// empty afterwards.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "Source/Ledra/client/core/action_popup.h"
#include "qor/exceptions.h"
#include "tests/qor/support.h"
#include "tests/support/stand_in_kinds.h"

namespace {

// An action whose perform runs what the test gives it.
class ScriptedAction : public ACTION_BASE_MOVE {
public:
    const char* getLabel() const override { return "Scripted"; }
    uint8_t perform(ItemPointer item) override
    {
        received = item;
        return script();
    }

    std::function<uint8_t()> script;
    ItemPointer received;
};

ScriptedAction scripted;

// What a dispatch let out: "ok", "<Class>: <message>" for a library exception, the
// message of another std::exception, or "other".
std::string escaped(const std::function<void()>& dispatch)
{
    try {
        return qor_test::outcome(dispatch);
    } catch (const std::exception& e) {
        return std::string("std: ") + e.what();
    } catch (...) {
        return "other";
    }
}

TEST(ActionDispatch, TheResultOrTheFailureGivesTheWindowsReaction)
{
    const struct {
        const char* name;
        int tag;
        std::function<uint8_t()> script;
        bool performed;
        const char* reactions;
        const char* escaped;
    } cases[] = {
        {"nothing to do", 0, [] { return ActionResult::nothing; }, true, "", "ok"},
        {"redraw", 0, [] { return ActionResult::redraw; }, true, "redraw ", "ok"},
        {"reload", 0, [] { return ActionResult::reload; }, true, "reload ", "ok"},
        {"any other result", 0, []() -> uint8_t { return 7; }, true, "", "ok"},
        {"a tag at the count", 1, [] { return ActionResult::reload; }, false, "", "ok"},
        {"a tag beyond it", 9, [] { return ActionResult::reload; }, false, "", "ok"},
        {"a negative tag", -1, [] { return ActionResult::reload; }, false, "", "ok"},
        {"a library exception", 0, []() -> uint8_t { throw qor::BadKeyError(); }, true, "reload ", "BadKeyError: Bad Key"},
        {"another std::exception", 0, []() -> uint8_t { throw std::runtime_error("Disk full"); }, true, "reload ",
         "std: Disk full"},
        {"anything else", 0, []() -> uint8_t { throw 42; }, true, "", "other"},
    };
    const ItemPointer target(new qor_test::StandInItem(nullptr, 12, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripted.script = c.script;
        scripted.received = nullptr;
        ActionList collected;
        ACTION_BASE* action = &scripted;
        collected.addElements(&action, 1);
        std::string reactions;
        const ActionReactions window{[&] { reactions += "redraw "; }, [&] { reactions += "reload "; }};
        EXPECT_EQ(escaped([&] { dispatchAction(collected, c.tag, target, window); }), c.escaped);
        EXPECT_EQ(reactions, c.reactions);
        EXPECT_EQ(scripted.received.get(), c.performed ? target.get() : nullptr);
        EXPECT_EQ(collected.size(), 0u) << "the collected list is left";
    }
    scripted.received = nullptr;
}

} // namespace
