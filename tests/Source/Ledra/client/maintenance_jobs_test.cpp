// The Administration menu's jobs on the whole database, run from the menu under the
// progress window offscreen: their titles, the check's "No errors" box before the
// job's end, and the sink's job as the one the check would wait in. Any warning of
// Qt fails a test.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Source/Ledra/client/core/client_services.h"
#include "Source/Ledra/client/maintenance_jobs.h"
#include "Source/Ledra/client/main_form_commands.h"
#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/client/core/status_form_sink.h"
#include "frond/open_file.h"
#include "Source/Ledra/repository/items/item_window.h"
#include "frond/dialogs.h"
#include "tests/Source/Ledra/client/core/progress/progress_support.h"
#include "tests/support/item_rows.h"
#include "tests/support/qt_warnings.h"
#include "tests/support/service_guards.h"

namespace {

using namespace qor_test;

class CommandWindow : public QMainWindow, public ItemWindow, public LedraMainFormCommands {
public:
    CommandWindow() : LedraMainFormCommands(static_cast<QMainWindow&>(*this)) {}
    void showItem(THE_ITEM*, int32_t, bool) override {}

    // The Administration entry of that caption.
    QAction* entry(const char* caption) const
    {
        for (QAction* action : Administration1->actions())
            if (action->text() == QLatin1String(caption))
                return action;
        return nullptr;
    }

private:
    const ItemWindowInstaller installed{this};
};

class MaintenanceJobs : public ItemRows {
protected:
    void SetUp() override
    {
        ItemRows::SetUp();
        if (IsSkipped())
            return;
        storageRootSet.emplace(storage.root.c_str());
        sink = installStatusFormSink(form);
        previousBoxes = frond::setMessageBoxHandler([this](const frond::MessageBoxRequest& box) {
            // Whether the job had ended when the box came.
            boxes.push_back(box.text.toStdString() + " | " + box.caption.toStdString() +
                            (form.StatusLabel->text() == QLatin1String("Finish ") ? " | after Finish"
                                                                                  : " | before Finish"));
            return frond::mrOk;
        });
    }
    void TearDown() override
    {
        frond::setMessageBoxHandler(previousBoxes);
        sink.reset();
        storageRootSet.reset();
        ItemRows::TearDown();
        EXPECT_EQ(warnings.all(), std::vector<std::string>());
    }

    QtWarnings warnings;
    TempFolder storage;
    std::optional<ScopedStorageRoot> storageRootSet;
    TStatusForm form;
    const ProgressWindowInstaller progressWindow{&form};
    std::unique_ptr<StatusFormSink> sink;
    std::vector<std::string> boxes;
    std::vector<std::string> opened;
    const OpenFileInstaller openFile{[this](const qor::STRING& path) { opened.push_back(bytes(path)); }};

private:
    frond::MessageBoxHandler previousBoxes;
};

TEST_P(MaintenanceJobs, EachEntryRunsItsJobUnderTheProgressWindow)
{
    folder("Work");
    CommandWindow window;
    const struct {
        const char* entry;
        const char* title;
        std::vector<std::string> boxes;
    } cases[] = {
        {"Check &Database", "Check Database", {"No errors | Ledra | before Finish"}},
        // Their box comes once the window has closed; whether its label showed the last
        // text by then depends on when its queued call ran.
        {"Refresh &Exifs", "Refresh Exifs", {"Refresh Exifs has finished. | Ledra"}},
        {"&Refresh Mime Types", "Refresh Mime Types", {"Refresh Mime Types has finished. | Ledra"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        boxes.clear();
        QAction* entry = window.entry(c.entry);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->isEnabled());
        entry->trigger(); // returns once the job has ended and the window closed
        // A job that ends before the window is shown closes it before its last text's
        // queued call ran: the label then shows that text once the queue is worked off.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(form.windowTitle().toStdString(), std::string(c.title) + " in progress...");
        EXPECT_EQ(form.StatusLabel->text().toStdString(), "Finish ");
        if (std::string(c.title) != "Check Database")
            for (std::string& box : boxes)
                box.erase(box.rfind(" | "));
        EXPECT_EQ(boxes, c.boxes) << "the check's box comes before the job's end";
    }
    EXPECT_EQ(opened, std::vector<std::string>());
}

TEST_P(MaintenanceJobs, TheSinksJobIsTheWindowsJob)
{
    EXPECT_FALSE(statusSink().attachedJob()) << "no job attached";
    qor::SharedObjectPointer<qor::Thread> seen;
    const qor::SharedObjectPointer<StatusThread> job(
        new progress_test::TestJob("Look", [&](progress_test::TestJob&) { seen = statusSink().attachedJob(); }));
    EXPECT_TRUE(form.startJob(job.get()));
    EXPECT_EQ(seen.get(), job.get());
}

INSTANTIATE_TEST_SUITE_P(Engines, MaintenanceJobs, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
