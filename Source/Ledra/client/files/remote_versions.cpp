/*
 * Reads a remote file's versions from the service into an in-memory model and sends edits,
 * deletions and purges back. RemoteVersionList makes the service calls and turns their SOAP faults
 * into library errors; RemoteFileVersionList puts it behind the VersionList interface, with its
 * offers taken from the file's rights. Deletions of the window's list go through the file object
 * instead and leave the model as it was, so the caller has to load again afterwards.
 */
#include "Source/Ledra/client/files/remote_versions.h"

#include <QDateTime>

#include <vector>

#include "Source/Ledra/remote/remote_items.h"
#include "Source/Ledra/remote/service/ledra_service.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "qor/exceptions.h"
#include "qor/vcl/qt_text.h"

using qor::vcl::fromQString;
using qor::vcl::toQString;

namespace {

constexpr const char* titles[RemoteVersionList::fieldCount] = {"ID",           "itemID",        "Created By", "Mimetype",
                                                               "Creation Date", "Modified Date", "DESCRIPTION"};

// Runs a call of the service with its faults in the window's words.
template <class Call>
auto serviceCall(Call&& call)
{
    try {
        return call();
    } catch (const qor::net::SoapRequest::SoapException& fault) {
        throw qor::LibraryException(fault.faultstring.getText(), fault.detail);
    }
}

// The service assigns these values, so their cells refuse edits. The MIME type and the description
// are made as plain items, which Qt makes editable by default.
QStandardItem* cell(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    return item;
}

QString remoteDateText(int32_t seconds)
{
    return toQString(itemDateText(itemDateOf(localTimeOfRemoteSeconds(seconds))));
}

} // namespace

RemoteVersionList::RemoteVersionList(LedraService& service, int32_t remoteItemId)
    : model(0, fieldCount), service(service), remoteItemId(remoteItemId)
{
    for (int field = 0; field < fieldCount; ++field)
        model.setHeaderData(field, Qt::Horizontal, QString::fromLatin1(titles[field]));
}

void RemoteVersionList::load()
{
    // The old rows go before the call, so a failed read leaves an empty list and no stale
    // versions.
    model.removeRows(0, model.rowCount());
    qor::Array<VersionRecord_t> records;
    serviceCall([&] {
        const qor::xml::Element* list = service.sGetVersions(remoteItemId, -1);
        if (!list)
            throw qor::LibraryException(refusalText(Refusal::illegalResult));
        LedraService::readVersionRecords(records, list);
        return 0;
    });
    for (uint32_t i = 0; i < records.size(); ++i) {
        const VersionRecord_t& record = records[i];
        // The row is filled by Field, so the enum's order is the order of the columns; appendRow
        // then hands the items to the model, which deletes them.
        QList<QStandardItem*> row(fieldCount);
        row[ID] = cell(QString::number(record.id));
        row[itemID] = cell(QString::number(record.itemID));
        row[createBy] = cell(QString::number(record.createBy));
        row[mimeType] = new QStandardItem(toQString(record.mimeType));
        row[createDate] = cell(remoteDateText(record.createDate));
        row[modifiedDate] = cell(remoteDateText(record.modifiedDate));
        row[DESCRIPTION] = new QStandardItem(toQString(record.description));
        model.appendRow(row);
    }
}

int32_t RemoteVersionList::update(int row)
{
    // What is sent is the text the model holds now, including what the user has just typed; the
    // two ids go through decimal text and back.
    const auto text = [&](int field) { return model.index(row, field).data().toString(); };
    return serviceCall([&] {
        return service.sUpdateVersion(text(itemID).toInt(), text(ID).toInt(), fromQString(text(mimeType)),
                                      fromQString(text(DESCRIPTION)));
    });
}

void RemoteVersionList::remove(int row)
{
    const int32_t version = model.index(row, ID).data().toInt();
    serviceCall([&] { return service.sDeleteVersion(remoteItemId, version); });
    load();
}

namespace {

// Add Version on the server lets the user insert, delete and edit.
VersionList::Offers remoteOffers(THE_REMOTE_FILE& file)
{
    VersionList::Offers offers;
    offers.inserts = offers.deletes = offers.edits = file.canAddVersion();
    return offers;
}

} // namespace

RemoteFileVersionList::RemoteFileVersionList(THE_REMOTE_FILE& file)
    : file(file), offered(remoteOffers(file)), versions(file.service(), file.record.id)
{
}

// With two rows either may go; with one row left the answer is false, so the last version stays.
bool RemoteFileVersionList::deletable(int row) const { return row >= 0 && versions.model.rowCount() >= 2; }

void RemoteFileVersionList::remove(int row) { file.deleteVersion(key(row)); }

void RemoteFileVersionList::purge(int keep)
{
    // The rows in the service's order; the first ones stay.
    std::vector<int32_t> doomed;
    // The ids are collected before the first deletion, so the choice rests on one reading of the
    // list. With five rows and keep 2, rows 2, 3 and 4 are deleted; with keep 5 or more the loop
    // finds nothing.
    for (int row = keep; row < versions.model.rowCount(); ++row)
        doomed.push_back(key(row));
    // A failure ends the loop with the earlier versions already deleted.
    for (int32_t id : doomed)
        file.deleteVersion(id);
}

VersionList::ColumnLook RemoteFileVersionList::columnLook(int column) const
{
    ColumnLook look;
    look.hidden = column == RemoteVersionList::ID || column == RemoteVersionList::itemID ||
                  column == RemoteVersionList::DESCRIPTION;
    look.date = column == RemoteVersionList::createDate || column == RemoteVersionList::modifiedDate;
    look.characters = column == RemoteVersionList::mimeType ? 33 : 0;
    return look;
}
