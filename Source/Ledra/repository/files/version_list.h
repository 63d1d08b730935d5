#pragma once
// VersionList: the versions of one file as the versions window lists them, rows of a
// model the window's grid shows. The window asks the list what its versions allow and
// has the list delete, purge, open and restore them, whatever the file's kind. The
// repository's versions of a local file are FileVersionList below; a remote file's
// are RemoteFileVersionList (Source/Ledra/client/files/remote_versions.h).
//
// A list over a table (table()) is edited a row at a time through the window's data
// set, which writes a row on post; any other list writes an edited row itself
// (write). No operation reads the rows again: the window does, after each.

#include <QAbstractItemModel>
#include <QString>

#include <cstdint>
#include <memory>

class QSqlTableModel;
class THE_FILE;

class VersionList {
public:
    // What the window offers on the versions, from the user's rights on the file read
    // when the list was made.
    struct Offers {
        bool inserts = false;    // adding a version
        bool deletes = false;    // deleting and purging versions
        bool edits = false;      // editing the rows and their descriptions
        bool locks = false;      // locking and unlocking versions
        bool makesCurrent = false; // an older version made current again (with inserts)
        bool details = false;    // a version's EXIF data and attribute values
        bool refreshes = false;  // reading the rows again on the user's asking
    };

    virtual ~VersionList() = default;

    virtual QAbstractItemModel& model() = 0;
    const QAbstractItemModel& model() const { return const_cast<VersionList*>(this)->model(); }
    virtual Offers offers() const = 0;

    // The model's columns of what keeps a row (the mark), of the version number the
    // file's operations take, and of the description.
    virtual int keyColumn() const = 0;
    virtual int versionColumn() const = 0;
    virtual int descriptionColumn() const = 0;

    // The values of a row; 0, empty or unlocked outside the rows.
    int32_t key(int row) const { return value(row, keyColumn()).toInt(); }
    int32_t version(int row) const { return value(row, versionColumn()).toInt(); }
    QString description(int row) const { return value(row, descriptionColumn()).toString(); }
    virtual bool locked(int row) const = 0;

    // Reads the rows anew.
    virtual void load() = 0;
    // Whether the row's version may be deleted from the window.
    virtual bool deletable(int row) const = 0;
    // Deletes the row's version.
    virtual void remove(int row) = 0;
    // Whether the window purges; a purge deletes the versions of the rows after the
    // first keep ones, as the list allows.
    virtual bool purges() const = 0;
    virtual void purge(int keep) = 0;
    // The row's version opened with its default application; false when the list opens
    // none.
    virtual bool open(int row) = 0;
    // The row's version made current again (a new version sharing its stored file);
    // false when nothing changed.
    virtual bool makeCurrent(int row) = 0;

    // How a column of a list without table shows in the grid: hidden, as wide as the
    // widest date, as wide as a count of average characters, or (0) as the grid makes
    // it. A table shows the columns of I_FILE_VERS the window knows.
    struct ColumnLook {
        bool hidden = false;
        bool date = false;
        int characters = 0;
    };
    virtual ColumnLook columnLook(int) const { return {}; }

    // The table that the window's data set edits; null for a list that writes its rows
    // itself.
    virtual QSqlTableModel* table() { return nullptr; }
    // The edited row to its store; the result of the store.
    virtual int32_t write(int row) = 0;

protected:
    QVariant value(int row, int column) const { return model().index(row, column).data(); }
};

// The repository's versions of a local file: its rows of I_FILE_VERS, every column,
// newest first, read and written through a table on the thread's connection to the
// repository. The user's rights on the file are read once, when the list is made:
// without See Contents no rows at all,
// without Delete Version no delete and no purge, without Modify no editing and no
// locks, without Add Version no insert and no "Make Current". A locked version and the
// last one are not deleted; a purge deletes the unlocked versions after the kept ones.
class FileVersionList : public VersionList {
public:
    // The file must outlive the list. The rows are not read yet (load).
    explicit FileVersionList(THE_FILE& file);
    ~FileVersionList() override;

    QAbstractItemModel& model() override;
    Offers offers() const override { return offered; }
    int keyColumn() const override;
    int versionColumn() const override;
    int descriptionColumn() const override;
    bool locked(int row) const override;

    void load() override;
    bool deletable(int row) const override;
    void remove(int row) override;
    bool purges() const override { return offered.deletes; }
    void purge(int keep) override;
    bool open(int row) override;
    bool makeCurrent(int row) override;

    QSqlTableModel* table() override { return rows.get(); }
    // The table writes its rows.
    int32_t write(int) override { return 0; }

    // The table's column of a field of I_FILE_VERS (any case); -1 for none.
    int columnOf(const char* field) const;

private:
    THE_FILE& file;
    int32_t rights;
    Offers offered;
    std::unique_ptr<QSqlTableModel> rows;
};
