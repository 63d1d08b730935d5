// The main data module's MIME type refresh (TLedraDataModule::refreshMimeTypes): every
// version's type set anew from its file name.

#include <cstdint>
#include <vector>

#include "Source/Ledra/repository/files/file_statements.h"
#include "Source/Ledra/repository/files/mime_types.h"
#include "Source/Ledra/repository/files/text_bytes.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/vcl/keyed_walk.h"
#include "qor/vcl/query.h"

using qor::STRING;
using qor::vcl::Query;

namespace {

struct VersionName {
    int32_t id;
    STRING fileName;
    STRING mimeType;
};

} // namespace

void TLedraDataModule::refreshMimeTypes()
{
    qor::vcl::walkInKeyOrder<VersionName>(
        databaseName, FileSql::versionNamesAfter, {"lastId"},
        [](const Query& row) {
            return VersionName{row.getInteger("ID"), row.getText("FILENAME"), row.getText("MIME_TYPE")};
        },
        [](const VersionName& row) { return std::vector<int64_t>{row.id}; },
        [](const VersionName& row) {
            if (statusSink().setStatus("Checking", row.fileName))
                return false;
            // A type typed by hand gives way too: the file name decides.
            const STRING mimeType = mimeTypeLookup().getMimeType(row.fileName);
            if (!sameBytes(mimeType, row.mimeType)) {
                Query update(databaseName, FileSql::setMimeType);
                update.setText("mimeType", mimeType);
                update.setInteger("id", row.id);
                update.execute();
            }
            return true;
        });
}
