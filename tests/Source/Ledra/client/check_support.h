#pragma once
// What the tests of the check-in and check-out actions share: the file fixture with a
// progress window installed as the program has it, reserved files with their working
// copies in the mapped folder's directory, a file linked twice, and tasks made as rows
// (a task list and its tasks, each with a state).

#include <QApplication>

#include <memory>
#include <string>
#include <sys/stat.h>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/core/client_services.h"
#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/client/core/status_form_sink.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/file.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"

namespace qor_test {

class CheckRows : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        if (IsSkipped())
            return;
        QApplication::setApplicationDisplayName(QStringLiteral("Ledra"));
        sink = installStatusFormSink(progress);
    }
    void TearDown() override
    {
        releaseClientForms();
        sink.reset();
        FileRows::TearDown();
    }

public:
    // A file below the mapped folder whose version 1 holds "<name>, stored", reserved
    // by alice for no task and saved: its working copy written.
    FilePointer reservedFile(const std::string& name)
    {
        const FilePointer file = newFile(name.c_str(), mapped->ID, source(name, name + ", stored"));
        reserveAndSave(file);
        return file;
    }
    static void reserveAndSave(const FilePointer& file, int task = 0)
    {
        file->reserve(task);
        file->save();
    }
    // The working copy of that name with other bytes.
    void changeCopy(const std::string& name, const std::string& content) const
    {
        const std::string copy = local + "/" + name;
        qor::setReadOnly(copy.c_str(), false);
        writeBytes(copy, content);
    }
    static bool isWritable(const std::string& path)
    {
        struct stat info{};
        return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) != 0;
    }

    // A versioned file and a second item "link-" name sharing its document record;
    // the first read anew, so that it knows of the link.
    FilePointer linkedTwice(const std::string& name, int* secondId)
    {
        const FilePointer first = newFile(name.c_str(), mapped->ID, source(name, name + ", stored"));
        *secondId = shareRecord(first, "link-" + name);
        resetItemCache(nullptr);
        return FilePointer(dynamic_cast<THE_FILE*>(reloadItem(first->ID).get()));
    }

    // "by/for/on" of a reservation by alice on this computer.
    static std::string heldByAlice(int task = 0) { return "1/" + std::to_string(task) + "/" + bytes(getComputerName()); }

    // A task state row.
    void addState(int id, const char* name, int completed, int inProgress) const
    {
        run("insert into i_task_status ( id, task_status, completed, default_status, in_progress ) values ( " +
            std::to_string(id) + ", '" + name + "', " + std::to_string(completed) + ", 0, " +
            std::to_string(inProgress) + " )");
    }
    // A task below the list (any item), given to the user in the state; its id.
    int addTask(const ItemPointer& list, const char* name, int user, int state) const
    {
        const ItemPointer task = store(ItemKind::folder, name, list->ID);
        run("update item_tree set assigned_to = " + std::to_string(user) + ", status = " + std::to_string(state) +
            " where id = " + std::to_string(task->ID));
        return task->ID;
    }

    TStatusForm progress;
    const ProgressWindowInstaller progressInstalled{&progress};
    std::unique_ptr<StatusFormSink> sink;
};

} // namespace qor_test
