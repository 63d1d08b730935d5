// The permissions apply-down as a job under the progress window, installed as the
// repository's status sink: the walk reports into the window and ends at the user's
// Stop. Any warning of Qt fails a test.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/client/core/status_form_sink.h"
#include "Source/Ledra/client/permissions/perm_apply_down_action.h"
#include "frond/dialogs.h"
#include "tests/Source/Ledra/client/gated_folder.h"
#include "tests/qor/support.h"
#include "tests/support/item_rows.h"
#include "tests/support/qt_warnings.h"

namespace {

using qor::SharedObjectPointer;
using qor_test::QtWarnings;

// The job of the permissions apply-down, which also notes whether the repository's own
// look at the stop flag saw a stop.
class ApplyPermissionsJob : public THREAD_PERM_APPLY_DOWN {
public:
    using THREAD_PERM_APPLY_DOWN::THREAD_PERM_APPLY_DOWN;
    void perform() override
    {
        THREAD_PERM_APPLY_DOWN::perform();
        stopSeenBySink = statusSink().isStopRequested();
    }
    bool stopSeenBySink = false;
};

using qor_test::beforeGatedSave;
using qor_test::GatedFolder;
constexpr int gatedKind = 905;

class PermissionsJob : public qor_test::ItemRows {
protected:
    void SetUp() override
    {
        ItemRows::SetUp();
        if (IsSkipped())
            return;
        qor_test::standInKind<GatedFolder>(gatedKind, "Gated Folder", ItemKindFlags::container | ItemKindFlags::target);
        answers.emplace([this](const frond::MessageBoxRequest& request) {
            questions.push_back(request.text.toStdString() + " | " + request.caption.toStdString());
            return answer;
        });
        sink = installStatusFormSink(form);
    }
    void TearDown() override
    {
        sink.reset();
        answers.reset();
        beforeGatedSave = nullptr;
        ItemRows::TearDown();
        EXPECT_EQ(warnings.all(), std::vector<std::string>());
    }

    // Runs what on the GUI thread once the status label shows text; should it not
    // within 20 seconds, the test fails and the job is stopped.
    void whenLabelShows(const std::string& text, std::function<void()> what)
    {
        auto* poll = new QTimer(&form);
        auto started = qor_test::Clock::now();
        QObject::connect(poll, &QTimer::timeout, [this, poll, text, what, started] {
            const bool shown = form.StatusLabel->text().toStdString() == text;
            if (!shown && qor_test::msSince(started) < 20000)
                return;
            poll->stop();
            poll->deleteLater();
            if (shown) {
                what();
                return;
            }
            ADD_FAILURE() << "the label never showed " << text;
            if (const SharedObjectPointer<StatusThread> job = form.job())
                job->stopThread();
        });
        poll->start(1);
    }

    QtWarnings warnings;
    TStatusForm form;
    std::unique_ptr<StatusFormSink> sink;
    int answer = frond::mrNo;
    std::vector<std::string> questions;

private:
    std::optional<frond::MessageBoxHandlerInstaller> answers;
};

TEST_P(PermissionsJob, TheWalkReportsIntoTheWindowAndEndsAtStopAndYes)
{
    const struct {
        const char* name;
        int answer;
        const char* below; // the entries of the items below the container afterwards
    } cases[] = {
        {"Stop answered No", frond::mrNo, "1:-1,9:1"},
        {"Stop answered Yes", frond::mrYes, "1:-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer = c.answer;
        questions.clear();
        beforeGatedSave = nullptr;
        const ItemPointer top = store(gatedKind, c.name);
        const ItemPointer a = folder("a", top->ID);
        const ItemPointer a1 = folder("a1", a->ID);
        const ItemPointer b = folder("b", top->ID);

        // The walk waits in the container's save until the user has answered Stop.
        qor_test::Gate answered;
        beforeGatedSave = [&] { answered.wait(); };
        whenLabelShows("Perm Apply Down \\" + std::string(c.name), [&] {
            form.BitBtnStop->click();
            answered.open();
        });
        resetItemCache(nullptr);
        qor::PODarray<AclEntry> entries;
        entries.elementAt(0) = AclEntry{9, 0x1};
        const SharedObjectPointer<ApplyPermissionsJob> job(new ApplyPermissionsJob(loadItem(top->ID), entries, ApplyMode::merge));
        EXPECT_TRUE(form.startJob(job.get()));

        EXPECT_EQ(questions, std::vector<std::string>{"Stop Apply Permissions | Stop"});
        EXPECT_EQ(job->isStopRequested(), c.answer == frond::mrYes);
        EXPECT_EQ(job->stopSeenBySink, c.answer == frond::mrYes) << "the walks' own look at the stop flag";
        EXPECT_EQ(form.StatusLabel->text().toStdString(), "Finish ");
        EXPECT_EQ(aclOf(top->ID), "1:-1,9:1") << "the container itself";
        for (const ItemPointer& below : {a, a1, b})
            EXPECT_EQ(aclOf(below->ID), c.below) << qor_test::bytes(below->NAME);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, PermissionsJob, ::testing::Values(qor_test::Engine::sqlite, qor_test::Engine::postgres),
                         qor_test::engineName);

} // namespace
