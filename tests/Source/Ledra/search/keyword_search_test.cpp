// The keyword search's statement: the builder against exact lines and typed parameters
// for every condition of the window, hostile keywords that change nothing but a bound
// value, and one fixture on both engines where criteria find exactly the expected items
// (each searched column, case, attributes of two categories, who may see what).

#include <gtest/gtest.h>

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <string>
#include <vector>

#include "Source/Ledra/search/attribute_values.h"
#include "Source/Ledra/search/keyword_search.h"
#include "tests/qor/support.h"
#include "tests/support/item_rows.h"

namespace {

using namespace qor_test;

// A parameter as "name=type:value".
std::string describe(const SearchParameter& parameter)
{
    // Exactly one branch matches the variant's type. The last one assumes a LocalDateTime, so a
    // new alternative in SearchParameter would make std::get throw here. A null QString gets its
    // own mark because Qt compares null and empty texts as equal. Seventeen digits make the
    // printed double exact, which is why 2.8 reads 2.7999999999999998 in the tables below.
    std::string value;
    if (const auto* text = std::get_if<QString>(&parameter.value))
        value = (text->isNull() ? "string:NULL" : "string:'" + text->toStdString() + "'");
    else if (const auto* integer = std::get_if<int32_t>(&parameter.value))
        value = "integer:" + std::to_string(*integer);
    else if (const auto* number = std::get_if<double>(&parameter.value))
        value = "float:" + QString::number(*number, 'g', 17).toStdString();
    else
        value = "datetime:" + qor::vcl::localDateTimeText(std::get<qor::vcl::LocalDateTime>(parameter.value)).toStdString();
    return parameter.name + "=" + value;
}

// The statement's lines after the first, then its parameters after key.
struct Built {
    std::vector<std::string> lines;
    std::vector<std::string> parameters;
    // Compares element by element in order, so a clause or a parameter that only changes its place
    // fails too.
    bool operator==(const Built&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of Built. Without it a failed comparison would print the object's raw bytes.
void PrintTo(const Built& built, std::ostream* out)
{
    for (const std::string& line : built.lines)
        *out << "\n  line " << line;
    for (const std::string& parameter : built.parameters)
        *out << "\n  param " << parameter;
}

// Reduces a statement to what the criteria added to it, so the tables name just the extra lines
// and parameters. The engine defaults to SQLite.
Built built(const SearchCriteria& criteria, SearchEngine engine = SearchEngine::sqlite)
{
    const SearchStatement statement = buildSearch(criteria, engine);
    Built result;
    // Starting at 1 drops the fixed select, as the next loop drops the key parameter. A condition
    // that adds nothing therefore compares equal to an empty Built.
    for (std::size_t i = 1; i < statement.lines.size(); ++i)
        result.lines.push_back(statement.lines[i]);
    for (std::size_t i = 1; i < statement.parameters.size(); ++i)
        result.parameters.push_back(describe(statement.parameters[i]));
    return result;
}

// allItems leaves out the permission condition and its parameters, so what a single condition adds
// can be compared alone.
SearchCriteria administrator()
{
    SearchCriteria criteria;
    criteria.allItems = true;
    return criteria;
}

// Compared character by character, the trailing space included. The outer joins keep items that
// have neither a file version nor EXIF data, and distinct folds an item that joins several rows
// into one. The nine places share the single parameter key.
const std::string firstLine =
    "select distinct it.ID, it.ParentID, it.NAME from item_tree it left outer join i_file_vers fv on it.FILE_ID = "
    "fv.FILE_ID left outer join i_exif_data ed on it.ID = ed.ITEM_ID where (it.name like '%' || :key || '%' or "
    "it.description like '%' || :key || '%' or it.module like '%' || :key || '%' or it.bad_function like '%' || :key "
    "|| '%' or it.external_remarks like '%' || :key || '%' or it.internal_remarks like '%' || :key || '%' or "
    "fv.description like '%' || :key || '%' or ed.image_description like '%' || :key || '%' or ed.usercomment like "
    "'%' || :key || '%') ";

TEST(SearchStatementBuilder, NoCriteriaGiveTheFirstLineWithAnEmptyKeyBoundAsText)
{
    // The keyword is never set here, and the parameter still has to be an empty text.
    const SearchStatement statement = buildSearch(administrator(), SearchEngine::sqlite);
    EXPECT_EQ(statement.lines, std::vector<std::string>{firstLine});
    ASSERT_EQ(statement.parameters.size(), 1u);
    EXPECT_EQ(describe(statement.parameters[0]), "key=string:''");
    // With one line, sql() has to return just that line, with no separator added.
    EXPECT_EQ(statement.sql().toStdString(), firstLine);
    // What the model binds: an empty text, not NULL, which '%' || NULL || '%' matches nothing with.
    const QVariant key = searchValues(statement).value(QStringLiteral("key"));
    // The type is checked as well as the value, because the concatenation in the statement needs a
    // text.
    EXPECT_EQ(key.typeId(), QMetaType::QString);
    EXPECT_FALSE(key.isNull());

    // PostgreSQL: the same line with the case-blind operator in each of the nine places.
    const SearchStatement server = buildSearch(administrator(), SearchEngine::postgres);
    // The expected PostgreSQL line is derived from the SQLite one, so the two can't drift apart in
    // anything but the operator.
    std::string expected = firstLine;
    // The six characters of " like " become the seven of " ilike ", so a match at position p is
    // followed by a search from p + 7, just behind the replacement.
    for (std::size_t at = 0; (at = expected.find(" like ", at)) != std::string::npos; at += 7)
        expected.replace(at, 6, " ilike ");
    EXPECT_EQ(server.lines, std::vector<std::string>{expected});
    // These are Qt's own driver names. The fixture picks its SQL dialect through the same mapping,
    // so the tests on the engines depend on it.
    EXPECT_EQ(searchEngineOf("QPSQL"), SearchEngine::postgres);
    EXPECT_EQ(searchEngineOf("QSQLITE"), SearchEngine::sqlite);
}

TEST(SearchStatementBuilder, EachExifConditionGivesItsLinesAndTypedParameters)
{
    using Set = void (*)(SearchCriteria&);
    // Each row sets one condition through a lambda without captures, which converts to the plain
    // function pointer Set. An expected value of {} says that the input adds no condition at all.
    const struct {
        const char* what;
        // For the exposure program and the metering mode the criteria hold a list position: 0 asks
        // for a missing value, any other position n binds n - 1. So program 9 binds 8 and metering
        // mode 8 binds 7, while position 1 binds a real 0, which differs from null.
        Set set;
        Built expected;
    } cases[] = {
        {"volume", [](SearchCriteria& c) { c.volumeRootId = 7; },
         {{"and it.volume_id = :theVolumeID"}, {"theVolumeID=integer:7"}}},
        {"manufacturer empty", [](SearchCriteria& c) { c.manufacturer = QStringLiteral(""); }, {}},
        {"manufacturer unknown", [](SearchCriteria& c) { c.manufacturer = QStringLiteral("<Unknown>"); },
         {{"and ed.manufacturer is null "}, {}}},
        {"manufacturer value", [](SearchCriteria& c) { c.manufacturer = QStringLiteral("Canon"); },
         {{"and ed.manufacturer = :manufacturer "}, {"manufacturer=string:'Canon'"}}},
        {"camera unknown", [](SearchCriteria& c) { c.camera = QStringLiteral("<Unknown>"); },
         {{"and ed.camera is null "}, {}}},
        {"camera value", [](SearchCriteria& c) { c.camera = QStringLiteral("EOS"); },
         {{"and ed.camera = :camera "}, {"camera=string:'EOS'"}}},
        {"lens unknown", [](SearchCriteria& c) { c.lens = QStringLiteral("<Unknown>"); }, {{"and ed.lens is null "}, {}}},
        {"lens value", [](SearchCriteria& c) { c.lens = QStringLiteral("50mm"); },
         {{"and ed.lens = :lens "}, {"lens=string:'50mm'"}}},
        {"program unknown", [](SearchCriteria& c) { c.exposureProgram = 0; },
         {{"and ed.exposure_program is null "}, {}}},
        {"program not defined", [](SearchCriteria& c) { c.exposureProgram = 1; },
         {{"and ed.exposure_program = :expProg "}, {"expProg=integer:0"}}},
        {"program landscape", [](SearchCriteria& c) { c.exposureProgram = 9; },
         {{"and ed.exposure_program = :expProg "}, {"expProg=integer:8"}}},
        {"metering unknown item", [](SearchCriteria& c) { c.meteringMode = 0; },
         {{"and ed.metering_mode is null "}, {}}},
        {"metering Unknown", [](SearchCriteria& c) { c.meteringMode = 1; },
         {{"and ed.metering_mode = :metMode "}, {"metMode=integer:0"}}},
        {"metering empty ninth", [](SearchCriteria& c) { c.meteringMode = 8; },
         {{"and ed.metering_mode = :metMode "}, {"metMode=integer:7"}}},
        {"flash unknown", [](SearchCriteria& c) { c.flash = 0; }, {{"and (ed.flash is null or ed.red_eye is null)"}, {}}},
        {"flash off", [](SearchCriteria& c) { c.flash = 1; }, {{"and ed.flash = 'F'"}, {}}},
        {"flash on", [](SearchCriteria& c) { c.flash = 2; }, {{"and ed.flash = 'T'"}, {}}},
        {"flash no red-eye", [](SearchCriteria& c) { c.flash = 3; }, {{"and ed.flash = 'T' and ed.red_eye = 'F'"}, {}}},
        {"flash red-eye", [](SearchCriteria& c) { c.flash = 4; }, {{"and ed.flash = 'T' and ed.red_eye = 'T'"}, {}}},
        {"fnumber both",
         [](SearchCriteria& c) {
             // Leading blanks and trailing characters are tolerated: " 2.8x" is read as 2.8. A
             // text without a leading number, such as "abc" below, sets no bound.
             c.minFnumber = QStringLiteral(" 2.8x");
             c.maxFnumber = QStringLiteral("8");
         },
         {{"and ed.fnumber >= :minFnumber and ed.fnumber <= :maxFnumber "},
          {"minFnumber=float:2.7999999999999998", "maxFnumber=float:8"}}},
        {"fnumber min", [](SearchCriteria& c) { c.minFnumber = QStringLiteral("4"); },
         {{"and ed.fnumber >= :minFnumber "}, {"minFnumber=float:4"}}},
        {"fnumber max", [](SearchCriteria& c) { c.maxFnumber = QStringLiteral("5.6"); },
         {{"and ed.fnumber <= :maxFnumber "}, {"maxFnumber=float:5.5999999999999996"}}},
        {"fnumber none", [](SearchCriteria& c) { c.minFnumber = QStringLiteral("abc"); }, {}},
        {"focal both",
         [](SearchCriteria& c) {
             c.minFocalLength = QStringLiteral("24");
             // The unit is dropped and 70 is bound as an integer, unlike the f-number, which is
             // bound as a float. A lone "0" sets no bound in the focal length rows.
             c.maxFocalLength = QStringLiteral("70mm");
         },
         {{"and ed.focal_length >= :minFocalLength and ed.focal_length <= :maxFocalLength "},
          {"minFocalLength=integer:24", "maxFocalLength=integer:70"}}},
        {"focal min", [](SearchCriteria& c) { c.minFocalLength = QStringLiteral("24"); },
         {{"and ed.focal_length >= :minFocalLength "}, {"minFocalLength=integer:24"}}},
        {"focal max", [](SearchCriteria& c) { c.maxFocalLength = QStringLiteral("200"); },
         {{"and ed.focal_length <= :maxFocalLength "}, {"maxFocalLength=integer:200"}}},
        {"focal none", [](SearchCriteria& c) { c.maxFocalLength = QStringLiteral("0"); }, {}},
        {"time 250 and 0.5",
         [](SearchCriteria& c) {
             // An exposure time of 250 stands for 1/250 second and is bound as 0.004, just as 60
             // further down becomes 1/60. The texts 0.5 and 2.5 are bound as seconds unchanged.
             // The column is compared in seconds, so the bounds must be converted before binding.
             c.minTime = QStringLiteral("250");
             c.maxTime = QStringLiteral("0.5");
         },
         {{"and ed.exposure_time >= :minTime and ed.exposure_time <= :maxTime "},
          {"minTime=float:0.0040000000000000001", "maxTime=float:0.5"}}},
        {"time min", [](SearchCriteria& c) { c.minTime = QStringLiteral("2.5"); },
         {{"and ed.exposure_time >= :minTime "}, {"minTime=float:2.5"}}},
        {"time max", [](SearchCriteria& c) { c.maxTime = QStringLiteral("60"); },
         {{"and ed.exposure_time <= :maxTime "}, {"maxTime=float:0.016666666666666666"}}},
        {"time 0", [](SearchCriteria& c) { c.minTime = QStringLiteral("0"); }, {}},
        {"time abc", [](SearchCriteria& c) { c.maxTime = QStringLiteral("abc"); }, {}},
        {"iso 0 and empty", [](SearchCriteria& c) { c.minIso = QStringLiteral("0"); },
         {{"and ed.iso_speed is null "}, {}}},
        {"iso 100 and 0",
         [](SearchCriteria& c) {
             c.minIso = QStringLiteral("100");
             // A zero beside a real bound is ignored, so just the minimum remains. If a field is
             // filled but neither gives a number above zero, as with "0" or "abc" alone, the
             // condition asks for items without an ISO value instead.
             c.maxIso = QStringLiteral("0");
         },
         {{"and ed.iso_speed >= :minIso "}, {"minIso=integer:100"}}},
        {"iso both",
         [](SearchCriteria& c) {
             c.minIso = QStringLiteral("100");
             c.maxIso = QStringLiteral("800");
         },
         {{"and ed.iso_speed >= :minIso and ed.iso_speed <= :maxIso "}, {"minIso=integer:100", "maxIso=integer:800"}}},
        {"iso max", [](SearchCriteria& c) { c.maxIso = QStringLiteral("400"); },
         {{"and ed.iso_speed <= :maxIso "}, {"maxIso=integer:400"}}},
        {"iso abc", [](SearchCriteria& c) { c.maxIso = QStringLiteral("abc"); }, {{"and ed.iso_speed is null "}, {}}},
        {"date both",
         [](SearchCriteria& c) {
             // Day and time of day are separate fields joined into one bound: 1 May 2020 and 8:30
             // give 2020-05-01T08:30.
             c.minDay = QDate(2020, 5, 1);
             c.minTimeOfDay = QTime(8, 30);
             // Without a time the bound is midnight at the start of that day, so a picture taken
             // at noon on 2 January 2021 lies beyond this maximum. A time without a day falls on
             // 1899-12-30, the zero day, and a day before that one sets no bound. The doubled
             // blanks in some expected lines are part of the exact text.
             c.maxDay = QDate(2021, 1, 2);
         },
         {{"and ed.original_date_time >= :minDate and ed.original_date_time  <= :maxDate "},
          {"minDate=datetime:2020-05-01T08:30:00.000", "maxDate=datetime:2021-01-02T00:00:00.000"}}},
        {"date min", [](SearchCriteria& c) { c.minDay = QDate(2020, 5, 1); },
         {{"and ed.original_date_time  >= :minDate "}, {"minDate=datetime:2020-05-01T00:00:00.000"}}},
        {"date max by the time alone", [](SearchCriteria& c) { c.maxTimeOfDay = QTime(12, 0); },
         {{"and ed.original_date_time  <= :maxDate "}, {"maxDate=datetime:1899-12-30T12:00:00.000"}}},
        {"date before the zero", [](SearchCriteria& c) { c.minDay = QDate(1899, 12, 29); }, {}},
    };
    for (const auto& c : cases) {
        // Fresh criteria for each row keep one row's condition out of the next; the row's name in
        // the message tells which one failed.
        SearchCriteria criteria = administrator();
        c.set(criteria);
        EXPECT_EQ(built(criteria), c.expected) << c.what;
    }
}

TEST(SearchStatementBuilder, AttributeConditionsAreNumberedSubqueriesWithTheirCategory)
{
    SearchCriteria criteria = administrator();
    // The day and the time are written in the default locale instead of as fixed texts, so the
    // test doesn't depend on the date format of the machine it runs on.
    const QLocale locale;
    // A short format may write just two digits of the year; the expected parameter still demands
    // 1999 back.
    const QString day = locale.toString(QDate(1999, 3, 4), QLocale::ShortFormat);
    // The short time carries no seconds, hence the 13:45:00.000 expected on the zero day
    // 1899-12-30.
    const QString time = locale.toString(QTime(13, 45), QLocale::ShortFormat);
    criteria.attributes = {
        {3, 1, stringAttribute, QStringLiteral("re%")},
        {3, 2, integerAttribute, QStringLiteral("")}, // empty: no condition, no number
        {3, 2, integerAttribute, QStringLiteral("-12")},
        {4, 1, numberAttribute, QStringLiteral("2.5")},
        {4, 5, dateAttribute, day},
        {4, 6, timeAttribute, time},
    };
    // The head ends in the bare parameter name, and each expected line continues it with its
    // number. The subquery joins cv.ATTR_ID to the definition's row ID and compares cd.ATTR_ID
    // with the criteria. The category has to be tested as well, because two categories can both
    // have an attribute 1.
    const std::string head = "and it.ID in (select cv.ITEM_ID from c_attr_values cv join c_attr_defs cd on "
                             "cv.ATTR_ID = cd.ID where cd.CATEGORY_ID = :catId";
    const Built expected{
        {
            head + "1 and cd.ATTR_ID = :attrId1 and cv.STRING_VALUE like :attrValue1)",
            head + "2 and cd.ATTR_ID = :attrId2 and cv.INTEGER_VALUE = :attrValue2)",
            head + "3 and cd.ATTR_ID = :attrId3 and cv.FLOAT_VALUE = :attrValue3)",
            head + "4 and cd.ATTR_ID = :attrId4 and cv.DATE_VALUE = :attrValue4)",
            head + "5 and cd.ATTR_ID = :attrId5 and cv.DATE_VALUE = :attrValue5)",
        },
        {
            "catId1=integer:3", "attrId1=integer:1", "attrValue1=string:'re%'",
            "catId2=integer:3", "attrId2=integer:2", "attrValue2=integer:-12",
            "catId3=integer:4", "attrId3=integer:1", "attrValue3=float:2.5",
            "catId4=integer:4", "attrId4=integer:5", "attrValue4=datetime:1999-03-04T00:00:00.000",
            "catId5=integer:4", "attrId5=integer:6", "attrValue5=datetime:1899-12-30T13:45:00.000",
        }};
    // Six attributes give five conditions. The empty text takes no number, so "-12" is bound as
    // attrValue2 and 2.5 as attrValue3; numbering by position in the list would break this.
    EXPECT_EQ(built(criteria), expected);
    // The first line is the text attribute's, where PostgreSQL needs its own operator to ignore
    // case.
    EXPECT_EQ(built(criteria, SearchEngine::postgres).lines[0],
              head + "1 and cd.ATTR_ID = :attrId1 and cv.STRING_VALUE ilike :attrValue1)");
}

TEST(SearchStatementBuilder, UnreadableAttributeTextsFailWithTheirMessages)
{
    // Attribute texts are read strictly: "12a" is an error here, whereas the camera fields above
    // accept "70mm" as 70. Each message quotes the text as it was typed.
    const struct {
        uint8_t type;
        const char* text;
        // The error's type name, a colon and its message, in the form in which outcome() reports
        // what was thrown.
        std::string expected;
    } cases[] = {
        {numberAttribute, "1,5", "InvalidFloatError: '1,5' is not a valid floating point value"},
        {integerAttribute, "12a", "InvalidIntegerError: '12a' is not a valid integer value"},
        {dateAttribute, "yesterday", "InvalidDateError: 'yesterday' is not a valid date"},
        {timeAttribute, "noon", "InvalidTimeError: 'noon' is not a valid time"},
    };
    for (const auto& c : cases) {
        SearchCriteria criteria = administrator();
        // Category 1 and attribute 1 need not exist anywhere: the builder works from the criteria
        // alone, without a database.
        criteria.attributes = {{1, 1, c.type, QString::fromLatin1(c.text)}};
        EXPECT_EQ(outcome([&] { buildSearch(criteria, SearchEngine::sqlite); }), c.expected) << c.text;
    }
}

TEST(SearchStatementBuilder, AUserSeesOnlyWhatGrantsHimOrHisGroupsARight)
{
    // allItems stays unset, so the permission condition is the one line added.
    SearchCriteria criteria;
    criteria.userId = 4;
    criteria.groupIds = {9, 12};
    // Parentless items other than types 5 and 6 pass without an entry. The rest need an entry on
    // the item itself, or on the item named by PERMISSION_ID. The mask -1 accepts any right; if
    // someone else reserved the item it shrinks to 1. For user 4 and an item reserved by 2, rights
    // of 2 give 2 & 1 = 0 and hide it, while rights of 3 give 1 and show it.
    EXPECT_EQ(built(criteria),
              (Built{{"and (it.PARENTID < 0 and it.ITEM_TYPE not in (5, 6) or exists (select 1 from i_acls a where "
                      "a.ITEM_ID = case when coalesce(it.PERMISSION_ID, 0) = 0 then it.ID else it.PERMISSION_ID end and "
                      "(a.PERMISSIONS & case when coalesce(it.RESERVEDBY, 0) in (0, :u) then -1 else 1 end) <> 0 and "
                      "a.USER_ID in (:u, :g0, :g1)))"},
                     {"u=integer:4", "g0=integer:9", "g1=integer:12"}}));
    // Without groups the user's own id is the only one left to compare, and no group parameter may
    // remain behind.
    criteria.groupIds.clear();
    EXPECT_EQ(built(criteria).parameters, std::vector<std::string>{"u=integer:4"});
    // allItems removes the whole permission condition, not just its parameters.
    EXPECT_EQ(built(administrator()), Built{});
    // The group list as the permission lookup reads it from the user record.
    EXPECT_EQ(groupIdsOfList("9,12"), (std::vector<int32_t>{9, 12}));
    // An empty list has to give no id at all, rather than one id of 0.
    EXPECT_TRUE(groupIdsOfList("").empty());
}

// Used twice: the builder test compares statements, and the test on the engines runs them. The
// texts cover quotes, a comment mark, both wildcards, a leading NUL and a length of 10000
// characters.
const std::vector<QString> hostileKeywords = {
    QStringLiteral("it's"),
    QStringLiteral("x' or '1'='1"),
    QStringLiteral("--"),
    QStringLiteral("%"),
    QStringLiteral("_"),
    QString(QChar(0)) + QStringLiteral("x"),
    QString(10000, QLatin1Char('k')),
};

TEST(SearchStatementBuilder, HostileKeywordsChangeOnlyTheBoundValue)
{
    for (const SearchEngine engine : {SearchEngine::sqlite, SearchEngine::postgres}) {
        // Not an administrator, so the permission condition is part of the compared statement too.
        SearchCriteria plain;
        plain.keyword = QStringLiteral("x");
        // The first line for a harmless keyword; it may depend on the engine but not on the
        // keyword.
        const SearchStatement reference = buildSearch(plain, engine);
        for (const QString& keyword : hostileKeywords) {
            SearchCriteria criteria = plain;
            criteria.keyword = keyword;
            // The same text also goes in as an attribute value, the other place where free text
            // enters a text comparison.
            criteria.attributes = {{1, 1, stringAttribute, keyword}};
            SearchCriteria referenceCriteria = plain;
            // The reference needs an attribute as well, or it would have one line fewer and the
            // comparison would fail for that reason alone.
            referenceCriteria.attributes = {{1, 1, stringAttribute, QStringLiteral("x")}};
            const SearchStatement hostile = buildSearch(criteria, engine);
            // The message is cut to 20 characters because of the long keyword.
            EXPECT_EQ(hostile.lines, buildSearch(referenceCriteria, engine).lines) << keyword.left(20).toStdString();
            EXPECT_EQ(hostile.lines.front(), reference.lines.front());
            // Guards the calls to front() that follow. Without a NUL, indexOf returns -1 and
            // left(-1) returns the whole text; for the keyword that starts with a NUL it returns
            // an empty text.
            ASSERT_FALSE(hostile.parameters.empty());
            // Bound as typed, up to a NUL.
            EXPECT_EQ(std::get<QString>(hostile.parameters.front().value), keyword.left(keyword.indexOf(QChar(0))));
            // Looked up by name, so the check doesn't depend on how many parameters come before
            // it.
            const auto attrValue = std::find_if(hostile.parameters.begin(), hostile.parameters.end(),
                                                [](const SearchParameter& p) { return p.name == "attrValue1"; });
            // Ends the test before the end iterator would be dereferenced.
            ASSERT_NE(attrValue, hostile.parameters.end());
            // The attribute text has to be cut at the NUL just like the keyword. Its condition
            // stays in the statement even where the bound text ends up empty.
            EXPECT_EQ(std::get<QString>(attrValue->value), std::get<QString>(hostile.parameters.front().value));
        }
    }
}

// ---- On the engines ----

class KeywordSearch : public ItemRows {
protected:
    void SetUp() override
    {
        // A skip inside the base SetUp returns from that function alone, so the check that follows
        // is needed to keep the rows below from being inserted without a usable engine.
        ItemRows::SetUp();
        if (IsSkipped())
            return;
        // Items below the root 1 of volume 1; each holds "Needle" in one searched column.
        item(1, 0, "Public");
        // Matched to the items by index: item 11 has the text in description, item 15 in
        // internal_remarks. Their names plain11 to plain15 also serve the wildcard case.
        const char* columns[] = {"description", "module", "bad_function", "external_remarks", "internal_remarks"};
        item(10, 1, "the Needle here");
        for (int i = 0; i < 5; ++i)
            item(11 + i, 1, ("plain" + std::to_string(11 + i)).c_str(), 0, columns[i], "a Needle");
        // The file number 160 links this item to the version row inserted next, whose description
        // holds the keyword.
        item(16, 1, "version", 0, "file_id", "160");
        run("insert into i_file_vers ( id, file_id, version, mime_type, filesize, createdby, createddate, modifieddate, "
            "filecreateddate, filemodifieddate, storage_id, description ) values ( 1, 160, 1, 'text/plain', 0, 1, "
            "'2020-01-01T00:00:00.000', '2020-01-01T00:00:00.000', '2020-01-01T00:00:00.000', "
            "'2020-01-01T00:00:00.000', 1, 'old Needle' )");
        // Items 17 and 18 carry the keyword in the two EXIF columns. Their ISO and f-number
        // values, 200 and 4.0 against 800 and 2.8, differ so that a range can pick out just one of
        // them.
        item(17, 1, "image");
        item(18, 1, "comment");
        run("insert into i_exif_data ( item_id, version, image_description, iso_speed, fnumber ) "
            "values ( 17, 1, 'Needle in the hay', 200, 4.0 )");
        run("insert into i_exif_data ( item_id, version, usercomment, iso_speed, fnumber ) "
            "values ( 18, 1, 'Needle', 800, 2.8 )");

        // Two categories whose attribute 1 differs.
        run("insert into categories ( id, name, max_attr_id ) values ( 1, 'A', 2 )");
        run("insert into categories ( id, name, max_attr_id ) values ( 2, 'B', 1 )");
        // The first number is the definition's row id, the third its attribute number within the
        // category. Definitions 11 and 21 are both attribute 1, of category 1 and category 2, and
        // both are texts, so only the category tells them apart.
        definition(11, 1, 1, "Colour", stringAttribute);
        definition(12, 1, 2, "Count", integerAttribute);
        definition(21, 2, 1, "Shade", stringAttribute);
        // Item 30 has both attributes of category 1. Item 31 has the same text under category 2,
        // and item 32 has the text in lower case and no count.
        item(30, 1, "both");
        value(1, 30, 11, "string_value", "'Red'");
        value(2, 30, 12, "integer_value", "5");
        item(31, 1, "other category");
        value(3, 31, 21, "string_value", "'Red'");
        item(32, 1, "colour only");
        value(4, 32, 11, "string_value", "'red'");

        // Who may see what: alice (1) in the groups 5 and 6.
        item(40, 1, "bob's private");
        item(41, 1, "group's");
        // This item takes its rights from item 41 and gets no entry of its own.
        item(42, 1, "it's inherited", 41);
        item(43, 1, "no right");
        // One right each on these 13 items. With 41 and 42, which alice reaches through group 6,
        // she sees 15 of the 17 items.
        for (const int id : {1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 30, 31, 32})
            addAcl(id, 1, 1);
        // All rights, but for user 2, so alice must not find the item.
        addAcl(40, 2, -1);
        addAcl(41, 6, 1);
        // An entry without any right has to count like no entry.
        addAcl(43, 1, 0);
    }

    // An ITEM_TREE row, its name (and the one column's value) bound.
    void item(int id, int parent, const char* name, int permissionId = 0, const char* column = nullptr,
              const std::string& value = "") const
    {
        // The column names and the placeholders grow in step, and the binds below follow the same
        // order: id, parent, name, permission id, then the optional column. Every item starts out
        // in volume 1 with type 2; tests that need another type update the row afterwards.
        QString names = QStringLiteral("id, parentid, copyid, volume_id, item_type, name, createdby, createddate, "
                                       "modifieddate, permission_id");
        QString places = QStringLiteral("?, ?, 0, 1, 2, ?, 1, '2020-01-01T00:00:00.000', '2020-01-01T00:00:00.000', ?");
        if (column) {
            names += QStringLiteral(", ") + QString::fromLatin1(column);
            places += QStringLiteral(", ?");
        }
        QSqlQuery insert(connection());
        // The column name goes into the SQL text itself, so callers pass a literal. A failed
        // assertion leaves this helper only, not the calling test.
        ASSERT_TRUE(insert.prepare(QStringLiteral("insert into item_tree ( %1 ) values ( %2 )").arg(names, places)));
        insert.addBindValue(id);
        insert.addBindValue(parent);
        insert.addBindValue(QString::fromUtf8(name));
        insert.addBindValue(permissionId);
        if (column) {
            // file_id is bound as a number, the other optional columns as text. std::stoi throws
            // if the value isn't numeric.
            if (std::string(column) == "file_id")
                insert.addBindValue(std::stoi(value));
            else
                insert.addBindValue(QString::fromStdString(value));
        }
        ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
    }
    void definition(int id, int category, int attrId, const char* name, int type) const
    {
        // The name is placed between quotes here, so callers pass it bare and without a quote of
        // its own. The attribute number doubles as the order number.
        run("insert into c_attr_defs ( id, category_id, category_version, attr_id, name, type, order_nr, required, "
            "min_count, max_count ) values ( " +
            std::to_string(id) + ", " + std::to_string(category) + ", 1, " + std::to_string(attrId) + ", '" + name +
            "', " + std::to_string(type) + ", " + std::to_string(attrId) + ", 0, 0, 1 )");
    }
    void value(int id, int item, int definition, const char* column, const std::string& value) const
    {
        // The value is inserted as SQL text, so a string has to bring its own quotes, as in
        // "'Red'", while a number is just "5". The attr_id column takes the definition's row id,
        // not the attribute number that the criteria use.
        run("insert into c_attr_values ( id, item_id, item_version, attr_id, order_nr, " + std::string(column) +
            " ) values ( " + std::to_string(id) + ", " + std::to_string(item) + ", 1, " + std::to_string(definition) +
            ", 0, " + value + " )");
    }

    // Taken from the open connection, so the statement's dialect fits the database it runs on.
    SearchEngine engine() const { return searchEngineOf(connection().driverName()); }
    static SearchCriteria alice()
    {
        SearchCriteria criteria;
        criteria.userId = 1;
        // Group 6 holds the entry on item 41; group 5 has none and must do no harm.
        criteria.groupIds = {5, 6};
        return criteria;
    }
    // The ids the statement finds, in order.
    std::vector<int> found(const SearchCriteria& criteria) const
    {
        // Builds, binds and runs the statement the way a search does. A failure to prepare or run
        // is reported, and the ids that were read are still returned.
        const SearchStatement statement = buildSearch(criteria, engine());
        QSqlQuery query(connection());
        EXPECT_TRUE(query.prepare(statement.sql())) << query.lastError().text().toStdString();
        // The map is keyed by parameter name without the colon, which is added when binding.
        // Binding by name lets one value serve each place where the name occurs, such as the nine
        // of the key.
        const QVariantMap values = searchValues(statement);
        for (auto value = values.begin(); value != values.end(); ++value)
            query.bindValue(QLatin1Char(':') + value.key(), value.value());
        EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
        std::vector<int> ids;
        while (query.next())
            ids.push_back(query.value(0).toInt());
        // The statement itself gives no order, so the ids are sorted to compare them with the
        // ascending lists in the tables.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

TEST_P(KeywordSearch, CriteriaFindExactlyTheirItems)
{
    using Set = void (*)(SearchCriteria&);
    // The rows apply to alice unless they set allItems; the expected ids refer to the items
    // inserted in SetUp.
    const struct {
        const char* what;
        Set set;
        std::vector<int> expected;
    } cases[] = {
        {"the keyword in each column, in another case", [](SearchCriteria& c) { c.keyword = QStringLiteral("nEEDLE"); },
         {10, 11, 12, 13, 14, 15, 16, 17, 18}},
        {"an empty keyword lists every visible named item", [](SearchCriteria&) {},
         {1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 30, 31, 32, 41, 42}},
        {"the user's wildcards", [](SearchCriteria& c) { c.keyword = QStringLiteral("plain1_"); },
         {11, 12, 13, 14, 15}},
        {"two attributes of one category together",
         [](SearchCriteria& c) {
             // Each attribute is its own subquery, and an item must pass both. Item 32 has the
             // colour but no count, so 30 alone remains; "RED" finds 'Red' because case is
             // ignored.
             c.attributes = {{1, 1, stringAttribute, QStringLiteral("RED")}, {1, 2, integerAttribute, QStringLiteral("5")}};
         },
         {30}},
        {"attribute 1 of A is not attribute 1 of B",
         [](SearchCriteria& c) { c.attributes = {{1, 1, stringAttribute, QStringLiteral("red")}}; }, {30, 32}},
        {"attribute 1 of B", [](SearchCriteria& c) { c.attributes = {{2, 1, stringAttribute, QStringLiteral("r%")}}; },
         {31}},
        {"camera ranges",
         [](SearchCriteria& c) {
             // Item 17 with f-number 4.0 and ISO 200 passes; item 18 with 2.8 and 800 fails both
             // ranges.
             c.minFnumber = QStringLiteral("3");
             c.minIso = QStringLiteral("100");
             c.maxIso = QStringLiteral("400");
         },
         {17}},
        {"another user's private item for System Administration",
         [](SearchCriteria& c) {
             // The user id stays alice's, so the item shows up through allItems alone; the next
             // row repeats the keyword without it.
             c.allItems = true;
             c.keyword = QStringLiteral("private");
         },
         {40}},
        {"and not for the user", [](SearchCriteria& c) { c.keyword = QStringLiteral("private"); }, {}},
        {"the volume", [](SearchCriteria& c) { c.volumeRootId = 2; }, {}},
        {"a quote bound", [](SearchCriteria& c) { c.keyword = QStringLiteral("b's"); }, {}},
        {"a quote bound, for the administrator",
         [](SearchCriteria& c) {
             // The text sits inside the name "bob's private". The row before it shows that alice
             // gets nothing for the same keyword, for lack of a right.
             c.allItems = true;
             c.keyword = QStringLiteral("b's");
         },
         {40}},
    };
    for (const auto& c : cases) {
        // Starts from alice again for each row, so a row that sets allItems doesn't affect those
        // after it.
        SearchCriteria criteria = alice();
        c.set(criteria);
        EXPECT_EQ(found(criteria), c.expected) << c.what;
    }
}

TEST_P(KeywordSearch, HostileKeywordsAreOnlySearchedFor)
{
    // Each is searched for as typed: the quote finds the one name holding it, the
    // wildcards stay the user's and match every visible item, as does the empty text
    // before a NUL, on both engines; the rest find nothing.
    for (const QString& keyword : hostileKeywords) {
        // An ordinary user, so a keyword that changed the condition would show as extra items, up
        // to those alice has no right to.
        SearchCriteria criteria = alice();
        criteria.keyword = keyword;
        const bool wildcard =
            keyword == QStringLiteral("%") || keyword == QStringLiteral("_") || keyword.startsWith(QChar(0));
        // The match is item 42, "it's inherited", which alice sees through the rights of item 41.
        const bool quote = keyword == QStringLiteral("it's");
        EXPECT_EQ(found(criteria).size(), wildcard ? 15u : quote ? 1u : 0u) << keyword.left(20).toStdString();
    }
    // The 17 items of SetUp are still there after every keyword has run.
    EXPECT_EQ(firstValue("select count(*) from item_tree"), "17");
}

// An item the user sees without See Contents is found by its own columns, never by its
// attribute values or EXIF data; See Contents through a group opens them.
TEST_P(KeywordSearch, AttributesAndExifDataOfAnItemWithoutSeeContentsFindNothing)
{
    // The item carries a match for each kind of search below: its name, EXIF data and an attribute
    // value.
    item(19, 1, "closed");
    run("insert into i_exif_data ( item_id, version, usercomment, manufacturer, iso_speed ) "
        "values ( 19, 1, 'Needle', 'Maker', 200 )");
    value(5, 19, 11, "string_value", "'Red'");
    // The rights add up to 0xA, which lacks bit 0x1. That is enough to see the item itself, since
    // nobody reserved it.
    addAcl(19, 1, 0x2 | 0x8); // Modify, Add Version
    using Set = void (*)(SearchCriteria&);
    const struct {
        const char* what;
        Set set;
        // What alice finds while her rights lack See Contents.
        std::vector<int> closed;
        // What System Administration finds, and also alice once her group has See Contents.
        std::vector<int> open;
    } cases[] = {
        {"its name", [](SearchCriteria& c) { c.keyword = QStringLiteral("closed"); }, {19}, {19}},
        {"its EXIF comment", [](SearchCriteria& c) { c.keyword = QStringLiteral("needle"); },
         {10, 11, 12, 13, 14, 15, 16, 17, 18}, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {"its camera", [](SearchCriteria& c) { c.manufacturer = QStringLiteral("Maker"); }, {}, {19}},
        {"its ISO range",
         [](SearchCriteria& c) {
             c.minIso = QStringLiteral("100");
             c.maxIso = QStringLiteral("300");
         },
         {17}, {17, 19}},
        {"its attribute", [](SearchCriteria& c) { c.attributes = {{1, 1, stringAttribute, QStringLiteral("red")}}; },
         {30, 32}, {19, 30, 32}},
    };
    for (const auto& c : cases) {
        SearchCriteria criteria = alice();
        c.set(criteria);
        EXPECT_EQ(found(criteria), c.closed) << c.what;
        // The same criteria run again with just this flag changed, so any difference comes from
        // the rights.
        criteria.allItems = true;
        EXPECT_EQ(found(criteria), c.open) << c.what << ", for System Administration";
    }
    // Alice's own entry stays at 0xA. The bit may come from a different entry than the one that
    // makes the item visible.
    addAcl(19, 6, 0x1);
    for (const auto& c : cases) {
        SearchCriteria criteria = alice();
        c.set(criteria);
        EXPECT_EQ(found(criteria), c.open) << c.what << ", with See Contents through his group";
    }
}

// The search lists what the loaders let the user see: a file that another user
// reserved only with See Contents, every shared volume root, no other user's
// personal folder or trash without an entry.
TEST_P(KeywordSearch, ItListsWhatTheUserMaySeeAsTheLoadersDo)
{
    item(50, 1, "Mark plan");
    // A parent of -1 makes this and the next two items roots. This one keeps type 2 and gets no
    // entry, so it is expected in every row below.
    item(51, -1, "Mark root");
    item(52, -1, "Mark folder");
    item(53, -1, "Mark trash");
    // The reservation by user 2 narrows what counts for everyone else to bit 0x1.
    run("update item_tree set item_type = 1, reservedby = 2 where id = 50");
    // Types 5 and 6 are left out of the free view of roots, so these two need an entry, which only
    // user 2 has.
    run("update item_tree set item_type = 5 where id = 52");
    run("update item_tree set item_type = 6 where id = 53");
    addAcl(52, 2, -1); // bob's own
    addAcl(53, 2, -1);
    constexpr int seeContents = 0x1, modify = 0x2, addVersion = 0x8;
    const struct {
        const char* who;
        int user;      // the searching user, in the groups 5 and 6
        int principal; // who holds the entry on the file bob reserved
        // The value -1 & ~seeContents in the table sets every bit except the one needed, showing
        // that no sum of other rights replaces it.
        int bits;
        bool administrator;
        std::vector<int> expected;
    } cases[] = {
        {"its reserver with Modify", 2, 2, modify, false, {50, 51, 52, 53}},
        {"another user with See Contents", 1, 1, seeContents | modify, false, {50, 51}},
        {"another user with See Contents through his group", 1, 6, seeContents, false, {50, 51}},
        {"another user without See Contents", 1, 1, modify | addVersion, false, {51}},
        {"another user without See Contents through his group", 1, 6, -1 & ~seeContents, false, {51}},
        {"System Administration without an entry", 1, 4, -1, true, {50, 51, 52, 53}},
    };
    for (const auto& c : cases) {
        // Removes the previous row's entry, so that the one added next is the only one on the
        // file.
        dropAcl(50);
        addAcl(50, c.principal, c.bits);
        SearchCriteria criteria = alice();
        // The groups stay 5 and 6 for each searcher, bob included. Principal 4 in the last row is
        // neither the user nor one of those groups, so that row passes through the administrator
        // flag alone.
        criteria.userId = c.user;
        criteria.allItems = c.administrator;
        criteria.keyword = QStringLiteral("mark");
        EXPECT_EQ(found(criteria), c.expected) << c.who;
    }
    // Without the reservation the entry's right shows the file.
    run("update item_tree set reservedby = 0 where id = 50");
    dropAcl(50);
    // The same right of 2 that was too little before: without a reservation the mask is -1, and 2
    // & -1 is not 0.
    addAcl(50, 1, modify);
    SearchCriteria criteria = alice();
    criteria.keyword = QStringLiteral("mark");
    EXPECT_EQ(found(criteria), (std::vector<int>{50, 51}));
}

// The Exif page's lists hold the values of the items whose contents the searcher may
// see: See Contents of his own, through a group or from the item whose rights an item
// takes; a file reserved by another user keeps that bit. Any other right, or none,
// keeps a value out; System Administration lists every one.
TEST_P(KeywordSearch, TheExifListsHoldOnlyValuesOfItemsWhoseContentsTheSearcherMaySee)
{
    item(19, 1, "modify only");
    addAcl(19, 1, 0x2 | 0x8); // Modify, Add Version
    item(20, 1, "reserved");
    addAcl(20, 1, 0x1);
    // For another user's reservation the mask becomes 1, and the entry's 0x1 passes it, so the
    // value stays listed.
    run("update item_tree set reservedby = 2 where id = 20");
    const struct {
        int item;
        const char* value;
        // Whether alice may see the contents; System Administration gets the unseen values as
        // well.
        bool seen;
    } rows[] = {
        {17, "own", true},        {41, "group", true},  {42, "inherited", true}, {20, "reserved", true},
        {19, "modify", false},    {40, "bobs", false},  {43, "no right", false}, {99, "no item", false},
    };
    for (const auto& row : rows) {
        // Item 17 already has an EXIF row from SetUp, which is replaced here. Item 18 keeps its
        // row without manufacturer, camera or lens, and the expected lists have no entry for such
        // a missing value.
        run("delete from i_exif_data where item_id = " + std::to_string(row.item));
        // The letter in front differs for each column, so a list that read the wrong column would
        // fail.
        run("insert into i_exif_data ( item_id, version, manufacturer, camera, lens ) values ( " +
            std::to_string(row.item) + ", 1, 'm " + row.value + "', 'c " + row.value + "', 'l " + row.value + "' )");
    }
    // Returns the values in the order of the query and doesn't sort them, so the comparison below
    // also checks the order of the list.
    const auto listed = [this](ExifList list, const SearchCriteria& searcher) {
        const SearchStatement statement = buildExifList(list, searcher);
        QSqlQuery query(connection());
        EXPECT_TRUE(query.prepare(statement.sql())) << query.lastError().text().toStdString();
        // Every parameter of this statement has to be an integer id; std::get throws for any other
        // type, such as a text.
        for (const SearchParameter& parameter : statement.parameters)
            query.bindValue(QString::fromStdString(":" + parameter.name), std::get<int32_t>(parameter.value));
        EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
        std::vector<std::string> values;
        while (query.next())
            values.push_back(query.value(0).toString().toStdString());
        return values;
    };
    const struct {
        ExifList list;
        const char* prefix;
    } lists[] = {{ExifList::manufacturers, "m "}, {ExifList::cameras, "c "}, {ExifList::lenses, "l "}};
    for (const auto& list : lists) {
        std::vector<std::string> seen;
        std::vector<std::string> every;
        for (const auto& row : rows) {
            if (row.item == 99)
                continue; // a row without its item names nothing a search can find
            // Collected for each item that exists, and copied to the shorter list just below if
            // alice may see its contents.
            every.push_back(list.prefix + std::string(row.value));
            if (row.seen)
                seen.push_back(every.back());
        }
        // Sorted because the rows above are not in alphabetical order, while the statement is
        // expected to deliver its values that way.
        std::sort(seen.begin(), seen.end());
        std::sort(every.begin(), every.end());
        EXPECT_EQ(listed(list.list, alice()), seen) << list.prefix;
        // A local variable that hides the function of the same name: alice with allItems set, so
        // her id and groups are the same in both comparisons.
        SearchCriteria administrator = alice();
        administrator.allItems = true;
        EXPECT_EQ(listed(list.list, administrator), every) << list.prefix;
    }
}

// Runs each TEST_P once for SQLite and once for PostgreSQL, with engineName supplying the suffix
// of the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, KeywordSearch, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
