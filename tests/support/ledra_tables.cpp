/*
 * Holds the repository's tables as constant data and copies them into a DatabaseSchema.
 * addLedraTables builds a local array of Table descriptions and hands them one by one to add,
 * which enters a table's fields first, then its indexes, then its required checks. Fields carry no
 * written number: the index and required lists refer to them by their place in the field list,
 * counted from 1, so the order of the fields has meaning. The local types serve only this copying;
 * the result lives in the caller's schema.
 */
#include "tests/support/ledra_tables.h"

#include <cstdint>
#include <initializer_list>

namespace qor_test {

namespace {

using namespace qor::vcl;

// The last two members default to 0, so {"ID", 6} sets just a name and a type, while {"NAME", 1,
// 0, 255} also sets unit1 to 255. An entry that needs unit1 has to write subType before it, even
// when that is 0.
struct Field {
    const char* name;
    uint16_t type;
    uint16_t subType = 0;
    uint16_t unit1 = 0;
};

// One value stands for a whole combination of the index flags that add sets, so a combination
// without a value here, such as descending but not unique, can't be described.
enum IndexKind { primaryKey, uniqueKey, plainKey, uniqueDescendingKey };

struct Index {
    const char* name;
    IndexKind kind;
    // Field numbers counted from 1, in key order: {2, 8} in ITEM_PARENT_NAME_IDX is PARENTID, then
    // NAME, so a name may occur once below each parent.
    std::initializer_list<uint16_t> keys;
};

// The initializer lists only refer to arrays that live as long as the local array in
// addLedraTables. A Table copied out and used after that function returns would refer to storage
// that is gone.
struct Table {
    const char* name;
    std::initializer_list<Field> fields;
    std::initializer_list<Index> indexes;
    std::initializer_list<uint16_t> required; // field numbers of the required validity checks
};

void add(DatabaseSchema& schema, const Table& described)
{
    TableSchema& table = schema.addDescribedTable(described.name);
    for (const Field& f : described.fields) {
        FieldDesc& field = table.fields.elementAt(table.fields.size());
        // The size is read after elementAt has added the entry, so it already counts this field:
        // the first gets 1, the second 2, as the key and required lists expect. A size taken
        // before that step would number from 0 and put every reference off by one.
        field.fieldNumber = static_cast<uint16_t>(table.fields.size());
        field.name = f.name;
        field.type = f.type;
        field.subType = f.subType;
        field.unit1 = f.unit1;
    }
    for (const Index& x : described.indexes) {
        IndexDesc& index = table.indexes.elementAt(table.indexes.size());
        index.name = x.name;
        // The kind is spread over three flags: primaryKey gives primary and unique, uniqueKey
        // gives unique alone, uniqueDescendingKey gives unique and descending, and plainKey leaves
        // all three false.
        index.primary = x.kind == primaryKey;
        index.unique = x.kind != plainKey;
        index.descending = x.kind == uniqueDescendingKey;
        index.maintained = true;
        // Keys are added in the order listed, which decides the order of the columns in a compound
        // index. The table's fields are all entered by now, so each number has a field to refer
        // to.
        for (uint16_t key : x.keys)
            table.addKeyField(index, key);
    }
    // A field that isn't listed gets no validity entry at all, rather than one marked false. For
    // I_STORAGE, {1, 3} makes ID and FILE_PATH required and leaves USAGE_COUNT and MD5_CHECKSUM
    // without an entry.
    for (uint16_t number : described.required)
        table.validityChecks.elementAt(table.validityChecks.size()) = ValidityDesc{number, true};
}

} // namespace

// A field inserted or removed in the middle of a list renumbers the ones after it, so that table's
// key and required numbers must change with it. A new field put right before NAME in ITEM_TREE
// would move NAME from 8 to 9, and {2, 8} would then index the new field.
void addLedraTables(DatabaseSchema& schema)
{
    // name, fields {name, type[, subType, unit1]}, indexes {name, kind, key fields},
    // required fields.
    const Table tables[] = {
    {"CATEGORIES",
     {
      {"ID", 6}, {"NAME", 1, 0, 255}, {"MAX_ATTR_ID", 6}
     },
     {
      {"", primaryKey, {1}}, {"CAT_NAME_IDX", plainKey, {2}}
     },
     {1, 2, 3}},
    {"config",
     {
      {"entry_name", 1, 0, 64}, {"string_value", 1, 0, 255}, {"int_value", 6}
     },
     {
      {"", primaryKey, {1}}
     },
     {1}},
    {"C_ATTR_DEFS",
     {
      {"ID", 6}, {"CATEGORY_ID", 6}, {"CATEGORY_VERSION", 6}, {"ATTR_ID", 6}, {"NAME", 1, 0, 255}, {"TYPE", 6},
      {"ORDER_NR", 6}, {"REQUIRED", 6}, {"MIN_COUNT", 6}, {"MAX_COUNT", 6}
     },
     {
      {"", primaryKey, {1}}
     },
     {1}},
    {"C_ATTR_VALUES",
     {
      {"ID", 6}, {"ITEM_ID", 6}, {"ITEM_VERSION", 6}, {"ATTR_ID", 6}, {"ORDER_NR", 6}, {"DATE_VALUE", 11},
      {"INTEGER_VALUE", 6}, {"FLOAT_VALUE", 7}, {"STRING_VALUE", 1, 0, 255}
     },
     {
      {"", primaryKey, {1}}
     },
     {1, 2, 4, 5}},
    {"ITEM_TREE",
     {
      {"ID", 6}, {"PARENTID", 6}, {"COPYID", 6}, {"ORIGINAL_ID", 6}, {"PERMISSION_ID", 6}, {"VOLUME_ID", 6},
      {"ITEM_TYPE", 6}, {"NAME", 1, 0, 255}, {"DESCRIPTION", 3, 1, 0}, {"CREATEDBY", 6}, {"CREATEDDATE", 11},
      {"MODIFIEDDATE", 11}, {"REMINDERDATE", 18}, {"OLD_PARENT", 6}, {"OLD_NAME", 1, 0, 255}, {"FILE_ID", 6},
      {"MAJOR_RELEASE", 6}, {"MINOR_RELEASE", 6}, {"PATCH_RELEASE", 6}, {"RESERVEDBY", 6}, {"RESERVEDON", 1, 0, 255},
      {"RESERVEDFOR", 6}, {"CUSTOMER_REF", 1, 0, 32}, {"TYPE", 6}, {"STATUS", 6}, {"MODULE", 1, 0, 128},
      {"BAD_FUNCTION", 1, 0, 128}, {"RELEASE", 1, 0, 32}, {"PRIORITY", 6}, {"ASSIGNED_TO", 6}, {"COMPLETED", 11},
      {"EXTERNAL_REMARKS", 1, 0, 255}, {"INTERNAL_REMARKS", 1, 0, 255}, {"ESTIMATED_EFFORT", 7},
      {"ACTUAL_EFFORT", 7}, {"EXPECTED_RESULT", 1, 0, 255}, {"ACTUAL_RESULT", 1, 0, 255}, {"TEST_STATUS", 6},
      {"TASK_LIST", 6}, {"MD5_CHECKSUM", 1, 0, 32}, {"ORDERING", 6}, {"REMOTE_SERVER_ID", 6}, {"REMOTE_ID", 6}
     },
     {
      {"", primaryKey, {1}}, {"ITEM_PARENT_NAME_IDX", uniqueKey, {2, 8}}, {"CREATEDBY", plainKey, {10}}
     },
     {1, 2, 3, 6, 7, 8, 10, 11, 12}},
    {"I_ACLS",
     {
      {"ITEM_ID", 6}, {"USER_ID", 6}, {"PERMISSIONS", 6}
     },
     {
      {"", primaryKey, {1, 2}}
     },
     {1, 2, 3}},
    {"I_EXIF_DATA",
     {
      {"ITEM_ID", 6}, {"VERSION", 6}, {"MANUFACTURER", 1, 0, 255}, {"CAMERA", 1, 0, 255}, {"LENS", 1, 0, 255},
      {"ISO_SPEED", 6}, {"FNUMBER", 7}, {"TIME_NUMERATOR", 6}, {"TIME_DENOMINATOR", 6}, {"EXPOSURE_TIME", 7},
      {"FOCAL_LENGTH", 6}, {"SOFTWARE", 1, 0, 255}, {"ARTIST", 1, 0, 255}, {"COPYRIGHT", 1, 0, 255},
      {"USERCOMMENT", 1, 0, 255}, {"IMAGE_DESCRIPTION", 3, 1, 0}, {"EXPOSURE_PROGRAM", 6}, {"METERING_MODE", 6},
      {"EXP_COMP_NUMERATOR", 6}, {"EXP_COMP_DENOMINATOR", 6}, {"EXPOSURE_COMPENSATION", 7},
      {"ORIGINAL_DATE_TIME", 11}, {"FLASH", 1, 0, 1}, {"RED_EYE", 1, 0, 1}
     },
     {
      {"", primaryKey, {1, 2}}
     },
     {1, 2}},
    {"I_FILES",
     {
      {"ID", 6}, {"USAGECOUNT", 6}, {"VERSION", 6}
     },
     {
      {"", primaryKey, {1}}
     },
     {1, 3}},
    {"I_FILE_VERS",
     {
      {"ID", 6}, {"FILE_ID", 6}, {"VERSION", 6}, {"MIME_TYPE", 1, 0, 255}, {"FILENAME", 1, 0, 255}, {"FILESIZE", 18},
      {"CREATEDBY", 6}, {"CREATEDDATE", 11}, {"MODIFIEDDATE", 11}, {"FILECREATEDDATE", 11}, {"FILEMODIFIEDDATE", 11},
      {"LOCKED", 6}, {"STORAGE_ID", 6}, {"DESCRIPTION", 3, 1, 0}
     },
     {
      {"", primaryKey, {1}}, {"CREATEDBY", plainKey, {7}}, {"FILE_ID", plainKey, {2}},
      {"FILE_VERSION_IDX", uniqueDescendingKey, {2, 3}}, {"STORAGE_ID", plainKey, {13}}
     },
     {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 13}},
    {"I_LOCAL_FOLDER",
     {
      {"ID", 6}, {"FOLDER_ID", 6}, {"USER_ID", 6}, {"MACHINE", 1, 0, 255}, {"LOCAL_PATH", 3, 1, 0}
     },
     {
      {"", primaryKey, {1}}
     },
     {1}},
    {"I_MIME_TYPES",
     {
      {"EXTENSION", 1, 0, 16}, {"MIMETYPE", 1, 0, 255}
     },
     {
      {"", primaryKey, {1}}, {"MIMETYPE_IDX", plainKey, {2}}
     },
     {1, 2}},
    {"I_STORAGE",
     {
      {"ID", 6}, {"USAGE_COUNT", 6}, {"FILE_PATH", 1, 0, 255}, {"MD5_CHECKSUM", 1, 0, 32}
     },
     {
      {"", primaryKey, {1}}
     },
     {1, 3}},
    {"I_TASK_STATUS",
     {
      {"ID", 6}, {"TASK_STATUS", 1, 0, 32}, {"DESCRIPTION", 1, 0, 255}, {"COMPLETED", 6}, {"DEFAULT_STATUS", 6},
      {"IN_PROGRESS", 6}
     },
     {
      {"", primaryKey, {1}}, {"TASK_STATUS_IDX", uniqueKey, {2}}
     },
     {1, 2, 4}},
    {"I_TASK_TYPES",
     {
      {"ID", 6}, {"TASK_TYPE", 1, 0, 32}, {"DESCRIPTION", 1, 0, 255}, {"DEFAULT_TYPE", 6}
     },
     {
      {"", primaryKey, {1}}, {"TASK_TYPE_IDX", uniqueKey, {2}}
     },
     {1, 2}},
    {"REMOTE_SERVER",
     {
      {"ID", 6}, {"REMOTE_SERVER_NAME", 1, 0, 32}, {"REMOTE_SERVER_URL", 1, 0, 255}
     },
     {
      {"", primaryKey, {1}}
     },
     {1, 2, 3}},
    {"user_tab",
     {
      {"ID", 6}, {"TYPE", 6}, {"USERNAME", 1, 0, 64}, {"MD5_PASSWD", 1, 0, 255}, {"LASTNAME", 1, 0, 255},
      {"FIRSTNAME", 1, 0, 255}, {"DEPARTMENT", 6}, {"PERMISSIONS", 6}
     },
     {
      {"", primaryKey, {1}}, {"USERNAME_IDX", uniqueKey, {3}}
     },
     {1, 2, 3}},
    {"U_MEMBER",
     {
      {"GROUP_ID", 6}, {"MEMBER_ID", 6}
     },
     {
      {"", primaryKey, {1, 2}}, {"GROUP_ID", plainKey, {1}}
     },
     {1, 2}},
    {"u_rights",
     {
      {"USER_ID", 6}, {"GROUP_ID", 6}
     },
     {
      {"", primaryKey, {1, 2}}
     },
     {1, 2}},
    };
    for (const Table& table : tables)
        add(schema, table);
    // Overwrites the version the schema came with.
    schema.dbVersion = 8;
}

} // namespace qor_test
