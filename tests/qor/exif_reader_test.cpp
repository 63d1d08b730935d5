// The EXIF and TIFF reader: JPEGs and TIFFs written by ImageMagick and exiftool, read
// back against exiftool's own reading; handcrafted directories for the values, the
// order of directories, loops, and broken or hostile counts; the names of codes.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "qor/charset.h"
#include "qor/exif_reader.h"
#include "tests/qor/support.h"

namespace {

using namespace qor_test;
using qor::ExifMetaData;
using qor::Fraction;

// ---- Rendering the record as exiftool prints it ----------------------------------------------

std::string utf8(const qor::STRING& text)
{
    // Text already marked as UTF-8 must not be encoded a second time, which would garble anything
    // beyond ASCII.
    const bool isUtf8 = text.getCharSet() == qor::STRING::utf8CharSet;
    return bytes(isUtf8 || text.isEmpty() ? text : text.encodeUTF8());
}

std::string number(double value)
{
    char text[64];
    // Ten significant digits are more than sameNumbers needs with its tolerance of one in a
    // million.
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// A rational as its quotient; "none" for one without a value.
std::string quotient(const Fraction& f, double (*conversion)(double) = nullptr)
{
    // Keeping the numerator tells the untouched -1/0 from a fraction such as 5/0 that was read
    // from a file. The word is no number, so sameNumbers refuses it.
    if (f.denominator == 0)
        return "none/" + std::to_string(f.numerator);
    // The cast avoids integer division, which would turn 1/250 into 0.
    const double value = static_cast<double>(f.numerator) / f.denominator;
    return number(conversion ? conversion(value) : value);
}

template <std::size_t n>
std::string quotients(const std::array<Fraction, n>& values)
{
    // Joined with single blanks, 18/1, 55/1, 35/10 and 56/10 become "18 55 3.5 5.6", a form that
    // sameNumbers can split again.
    std::string text;
    for (const Fraction& f : values)
        text += (text.empty() ? "" : " ") + quotient(f);
    return text;
}

// exiftool converts the APEX values to seconds and F-numbers.
double shutterSeconds(double apex) { return std::pow(2.0, -apex); }
// The exponent is halved because an aperture APEX value is twice the base-2 logarithm of the
// F-number: 4 gives 2 to the power 2, so f/4.
double fNumber(double apex) { return std::pow(2.0, apex / 2); }

// Decides the comparison: text must match exactly, numbers go through sameNumbers.
enum class Kind { text, numbers };

// A field of the record under exiftool's name for its tag.
struct FieldView {
    const char* name;
    Kind kind;
    // Works on any record, so the test can render both the one read from a file and an untouched
    // one.
    std::function<std::string(const ExifMetaData&)> render;
};

// Connects exiftool's tag names with the record's members, which often differ: ModifyDate is
// DateTime, and ISO is ISOSpeedRatings. The comparison walks this table, so a field without a row
// here is not compared.
std::vector<FieldView> fieldViews()
{
    using M = ExifMetaData;
    // These helpers take a pointer to a member and return a function that renders that member of
    // whichever record it is given.
    auto text = [](qor::STRING M::*f) { return [f](const M& r) { return utf8(r.*f); }; };
    auto rational = [](Fraction M::*f) { return [f](const M& r) { return quotient(r.*f); }; };
    // The generic parameter accepts members of different integer types. A byte-sized one is
    // promoted by to_string and prints as digits, not as a character.
    auto integer = [](auto f) { return [f](const M& r) { return std::to_string(r.*f); }; };
    auto block = [](qor::ArrayOfData M::*f) { return [f](const M& r) { return bytes(r.*f); }; };
    return {
        {"ModifyDate", Kind::text, text(&M::DateTime)},
        {"ImageDescription", Kind::text, text(&M::ImageDescription)},
        {"Make", Kind::text, text(&M::Make)},
        {"Model", Kind::text, text(&M::Model)},
        {"Software", Kind::text, text(&M::Software)},
        {"Artist", Kind::text, text(&M::Artist)},
        {"Copyright", Kind::text, text(&M::Copyright)},
        {"XResolution", Kind::numbers, rational(&M::XResolution)},
        {"YResolution", Kind::numbers, rational(&M::YResolution)},
        {"ReferenceBlackWhite", Kind::numbers, [](const M& r) { return quotients(r.ReferenceBlackWhite); }},
        {"Orientation", Kind::numbers, integer(&M::Orientation)},
        {"ResolutionUnit", Kind::numbers, integer(&M::ResolutionUnit)},
        {"YCbCrPositioning", Kind::numbers, integer(&M::YCbCrPositioning)},
        {"Compression", Kind::numbers, integer(&M::Compression)},
        {"DateTimeOriginal", Kind::text, text(&M::DateTimeOriginal)},
        {"CreateDate", Kind::text, text(&M::DateTimeDigitized)},
        {"SubSecTime", Kind::text, text(&M::SubSecTime)},
        {"SubSecTimeOriginal", Kind::text, text(&M::SubSecTimeOriginal)},
        {"SubSecTimeDigitized", Kind::text, text(&M::SubSecTimeDigitized)},
        {"UserComment", Kind::text, text(&M::UserComment)},
        {"LensModel", Kind::text, text(&M::LensModel)},
        {"ExposureTime", Kind::numbers, rational(&M::ExposureTime)},
        {"FNumber", Kind::numbers, rational(&M::FNumber)},
        {"ShutterSpeedValue", Kind::numbers, [](const M& r) { return quotient(r.ShutterSpeedValue, shutterSeconds); }},
        {"ApertureValue", Kind::numbers, [](const M& r) { return quotient(r.ApertureValue, fNumber); }},
        {"ExposureCompensation", Kind::numbers, rational(&M::ExposureBiasValue)},
        {"MaxApertureValue", Kind::numbers, [](const M& r) { return quotient(r.MaxApertureValue, fNumber); }},
        {"SubjectDistance", Kind::numbers, rational(&M::SubjectDistance)},
        {"FocalLength", Kind::numbers, rational(&M::FocalLength)},
        {"ExposureIndex", Kind::numbers, rational(&M::ExposureIndex)},
        {"DigitalZoomRatio", Kind::numbers, rational(&M::DigitalZoomRatio)},
        {"LensInfo", Kind::numbers, [](const M& r) { return quotients(r.LensSpecification); }},
        {"MakerNote", Kind::text, block(&M::MakerNote)},
        {"CFAPattern", Kind::text, block(&M::CFAPattern)},
        {"FileSource", Kind::numbers, integer(&M::FileSource)},
        {"SceneType", Kind::numbers, integer(&M::SceneType)},
        {"ColorSpace", Kind::numbers, integer(&M::ColorSpace)},
        {"SubjectDistanceRange", Kind::numbers, integer(&M::SubjectDistanceRange)},
        {"Contrast", Kind::numbers, integer(&M::Contrast)},
        {"Saturation", Kind::numbers, integer(&M::Saturation)},
        {"Sharpness", Kind::numbers, integer(&M::Sharpness)},
        {"FocalLengthIn35mmFormat", Kind::numbers, integer(&M::FocalLengthIn35mmFilm)},
        {"GainControl", Kind::numbers, integer(&M::GainControl)},
        {"ExposureProgram", Kind::numbers, integer(&M::ExposureProgram)},
        {"ISO", Kind::numbers, integer(&M::ISOSpeedRatings)},
        {"SensitivityType", Kind::numbers, integer(&M::SensitivityType)},
        {"MeteringMode", Kind::numbers, integer(&M::MeteringMode)},
        {"LightSource", Kind::numbers, integer(&M::LightSource)},
        {"Flash", Kind::numbers, integer(&M::Flash)},
        {"SensingMethod", Kind::numbers, integer(&M::SensingMethod)},
        {"CustomRendered", Kind::numbers, integer(&M::CustomRendered)},
        {"ExposureMode", Kind::numbers, integer(&M::ExposureMode)},
        {"WhiteBalance", Kind::numbers, integer(&M::WhiteBalance)},
        {"SceneCaptureType", Kind::numbers, integer(&M::SceneCaptureType)},
        {"ISOSpeed", Kind::numbers, integer(&M::ISOSpeed)},
        {"ExifImageWidth", Kind::numbers, integer(&M::PixelXDimension)},
        {"ExifImageHeight", Kind::numbers, integer(&M::PixelYDimension)},
        {"ExifVersion", Kind::text, [](const M& r) { return std::string(r.ExifVersion.data()); }},
        {"FlashpixVersion", Kind::text, [](const M& r) { return std::string(r.FlashpixVersion.data()); }},
        {"ComponentsConfiguration", Kind::numbers,
         [](const M& r) {
             // The bytes are printed as decimal numbers, so 1, 2, 3, 0 gives "1 2 3 0".
             std::string text;
             for (uint8_t b : r.ComponentsConfiguration)
                 text += (text.empty() ? "" : " ") + std::to_string(b);
             return text;
         }},
    };
}

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> list;
    // Extraction skips runs of white space, so doubled blanks produce no empty words.
    for (std::string word; in >> word;)
        list.push_back(word);
    return list;
}

// Numbers compared as numbers (exiftool prints quotients rounded), word by word.
bool sameNumbers(const std::string& ours, const std::string& theirs)
{
    const std::vector<std::string> a = words(ours), b = words(theirs);
    // A differing number of values is a mismatch even if the leading ones agree. Two texts without
    // words count as equal.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char* endA = nullptr;
        char* endB = nullptr;
        const double x = std::strtod(a[i].c_str(), &endA);
        const double y = std::strtod(b[i].c_str(), &endB);
        // A word has to be a number to its last character, so "none/-1" fails here. The tolerance
        // is relative above 1 and absolute below: 3000 may differ by 0.003, and 0.004 by 0.000001.
        if (*endA != '\0' || *endB != '\0' || std::fabs(x - y) > 1e-6 * std::max(1.0, std::fabs(y)))
            return false;
    }
    return true;
}

// ---- exiftool's reading ------------------------------------------------------------------------

// The one object of `exiftool -j -n -G1`: "group:name" to the value as text (a string
// without its quotes, a number as printed).
std::map<std::string, std::string> exiftoolReading(const std::string& path)
{
    // The path is put in single quotes for the shell, so it must not contain one itself. With -n
    // exiftool prints plain numbers instead of descriptions, which is what the numeric comparison
    // needs.
    const std::string json = commandOutput("exiftool -j -n -G1 '" + path + "'");
    std::map<std::string, std::string> values;
    // Without an object the position is npos, the loop below does not run and the map stays empty;
    // the caller's check for IFD0:Make then fails.
    std::size_t at = json.find('{');
    auto skipBlanks = [&] {
        while (at < json.size() && std::isspace(static_cast<unsigned char>(json[at])))
            ++at;
    };
    // Expects the position on the opening quote and leaves it just behind the closing one.
    auto readString = [&] {
        std::string text;
        for (++at; at < json.size() && json[at] != '"'; ++at) {
            if (json[at] != '\\') {
                text += json[at];
                continue;
            }
            const char escaped = json[++at];
            if (escaped == 'u') {
                // Four hex digits follow the u: 00e9 gives code 0xE9, which is appended as two
                // UTF-8 bytes. Moving on by 4 ends on the last digit, and the loop's own step goes
                // past it.
                const unsigned code = static_cast<unsigned>(std::stoul(json.substr(at + 1, 4), nullptr, 16));
                at += 4;
                qor::appendUTF8(text, code);
            } else {
                // Apart from n and t, an escaped character stands for itself, as a quote or a
                // backslash does.
                text += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
            }
        }
        ++at;
        return text;
    };
    while (at != std::string::npos && at < json.size()) {
        // Steps over the opening brace in the first round and over the comma in later ones. After
        // the closing brace no quote follows, which ends the loop.
        ++at;
        skipBlanks();
        if (at >= json.size() || json[at] != '"')
            break;
        const std::string key = readString();
        skipBlanks();
        ++at; // ':'
        skipBlanks();
        std::string value;
        if (json[at] == '"') {
            value = readString();
        } else {
            // A bare value runs up to a comma, brace or line break. The position stays on that
            // character, so the next round can step over it.
            const std::size_t end = json.find_first_of(",}\n", at);
            value = json.substr(at, end - at);
            at = end;
        }
        values[key] = value;
        // The last value may be followed by a line break; skipping it puts the position on the
        // closing brace, where the next round expects it.
        skipBlanks();
    }
    return values;
}

// ---- Making images -------------------------------------------------------------------------------

struct Sample {
    // The extension also chooses the format, since isTiff looks at nothing else.
    const char* file;
    const char* byteOrder; // "II" or "MM"
    bool app0;             // JPEG: JFIF's APP0 before the EXIF segment
    // The two makes cover both ways of storing a value. "Sny" with its terminator fills the four
    // bytes inside the directory entry, while "Canon" needs six and is stored elsewhere through an
    // offset.
    const char* make;
    const char* comment;
};

// The blank at the end is there to be trimmed; the test expects the comment without it.
const char* const asciiComment = "An ASCII comment ";
// Holds characters outside Latin-1, so a comment that is not read as Unicode cannot match. The
// literal is split before the e because e is a hex digit and would be taken into the escape.
const char* const unicodeComment = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x98\xBA \xCE\xA9";

// The JPEGs combine both byte orders with and without an APP0 segment, and the TIFFs cover both
// byte orders. Other tests use samples[1] and rely on its having no APP0.
const Sample samples[] = {
    {"ii-app0.jpg", "II", true, "Canon", asciiComment},
    {"mm-plain.jpg", "MM", false, "Canon", unicodeComment},
    {"mm-app0-three.jpg", "MM", true, "Sny", unicodeComment},
    {"ii-plain-three.jpg", "II", false, "Sny", asciiComment},
    {"intel.tif", "II", false, "Canon", unicodeComment},
    {"motorola.tif", "MM", false, "Sny", asciiComment},
};

bool isTiff(const Sample& s) { return std::string(s.file).ends_with(".tif"); }

// Makes the sample in the folder with ImageMagick and writes its tags with exiftool.
void make(const TempFolder& folder, const Sample& s)
{
    // Put before each command so that the bare file names in it resolve inside the folder.
    const std::string in = "cd '" + folder.root + "' && ";
    // ImageMagick has its own names for the byte orders: "MM" is msb and "II" is lsb.
    const std::string endian = std::string(s.byteOrder) == "MM" ? "msb" : "lsb";
    if (isTiff(s)) {
        commandOutput(in + "convert -size 64x48 gradient:red-blue -define tiff:endian=" + endian + " " + s.file);
    } else {
        commandOutput(in + "convert -size 64x48 gradient:red-blue " + s.file);
        // The thumbnail is embedded further down and gives the JPEG its IFD1, which the test
        // checks for.
        commandOutput(in + "convert -size 16x12 xc:green thumb.jpg");
    }
    // A tag name ending in # takes the raw number, as in Flash#=16. The lens model is set to
    // "Unknown" so that getLensText has to build its text from LensInfo. Unicode text is written
    // little-endian even in the MM files, so the reader cannot rely on the file's byte order for
    // it.
    std::string tags = std::string(" -ExifByteOrder=") + s.byteOrder + " -ExifUnicodeByteOrder=II" +
                       " '-EXIF:Make=" + s.make + "' '-EXIF:Model=EOS 5D Mark II'" +
                       " '-EXIF:DateTimeOriginal=2011:07:14 16:05:09' -EXIF:SubSecTime=42" +
                       " -EXIF:ExposureTime=0.004 -EXIF:FNumber=5.6 -EXIF:ISO=200 -EXIF:FocalLength=35" +
                       " -EXIF:LensModel=Unknown '-EXIF:LensInfo=18 55 3.5 5.6' -EXIF:Orientation#=6" +
                       " -EXIF:MeteringMode#=5 -EXIF:ExposureProgram#=2 -EXIF:Flash#=16" + " '-EXIF:UserComment=" +
                       s.comment + "' -EXIF:ColorSpace#=1 -EXIF:ExifImageWidth=64";
    if (!isTiff(s)) {
        tags += " '-ThumbnailImage<=thumb.jpg'";
        // Deleting the JFIF group removes APP0, which leaves the EXIF segment as the first one in
        // the file.
        if (!s.app0)
            tags += " -JFIF:all=";
    }
    commandOutput(in + "exiftool -q -overwrite_original" + tags + " " + s.file);
}

ExifMetaData readFile(const std::string& path)
{
    ExifMetaData record;
    // EXPECT is used because an ASSERT returns without a value and does not compile in a function
    // that returns a record.
    EXPECT_TRUE(qor::readExifData(qor::STRING(path.c_str()), record)) << path;
    return record;
}

// Reads each sample twice, with the library and with exiftool, and compares the two field by field
// through the table of views. Fields exiftool does not report must still have their starting
// value, so a value the reader makes up is caught as well.
TEST(ExifReader, ImagesWrittenByExiftoolReadAsExiftoolReadsThem)
{
    TempFolder folder;
    const ExifMetaData initial;
    const std::vector<FieldView> views = fieldViews();
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.file);
        make(folder, s);
        const std::string path = folder / s.file;
        if (!isTiff(s)) {
            // A JPEG starts with FF D8, and the next marker is FF E0 for APP0 or FF E1 for APP1.
            // This confirms that the tools produced the layout the case is meant to cover.
            const std::string head = readBytes(path).substr(0, 4);
            ASSERT_EQ(head, s.app0 ? "\xFF\xD8\xFF\xE0" : "\xFF\xD8\xFF\xE1") << "the sample's first segment";
        }
        const ExifMetaData record = readFile(path);
        const std::map<std::string, std::string> theirs = exiftoolReading(path);
        // Without this check a failed exiftool run would surface as a long list of confusing field
        // mismatches.
        ASSERT_EQ(theirs.count("IFD0:Make"), 1u) << "exiftool wrote the tags";
        if (!isTiff(s)) {
            ASSERT_EQ(theirs.count("IFD1:Compression"), 1u) << "a thumbnail in IFD1";
        }

        for (const FieldView& view : views) {
            SCOPED_TRACE(view.name);
            const std::string ours = view.render(record);
            // The lookup order matches the reader's precedence: a tag in both IFD0 and IFD1, such
            // as a resolution, has to come from IFD0, and the thumbnail's directory is asked last.
            auto found = theirs.find(std::string("IFD0:") + view.name);
            if (found == theirs.end())
                found = theirs.find(std::string("ExifIFD:") + view.name);
            if (found == theirs.end())
                found = theirs.find(std::string("IFD1:") + view.name);
            if (found == theirs.end()) {
                EXPECT_EQ(ours, view.render(initial)) << "not in the file: the initial value stays";
                continue;
            }
            if (view.kind == Kind::text)
                EXPECT_EQ(ours, found->second) << found->first;
            else
                EXPECT_TRUE(sameNumbers(ours, found->second)) << found->first << ": ours " << ours << ", exiftool's "
                                                              << found->second;
        }
        EXPECT_EQ(bytes(record.Make), s.make);
        // The expected comment ends at its last character that is not a blank: in "An ASCII
        // comment " that is index 15, so 16 characters remain.
        EXPECT_EQ(utf8(record.UserComment), std::string(s.comment).substr(0, std::string(s.comment).find_last_not_of(' ') + 1));
        EXPECT_EQ(bytes(qor::getLensText(record)), "18-55mm f/3.5-5.6");
    }
}

// A JPEG whose first APP1 segment is XMP has no EXIF for the reader, even with an EXIF
// segment after it.
TEST(ExifReader, AJpegWhoseFirstApp1IsXmpHasNone)
{
    TempFolder folder;
    make(folder, samples[1]);
    const std::string exif = readBytes(folder / samples[1].file);
    // The zero byte is added as a character of its own because the literal's terminator is not
    // copied into the string.
    const std::string xmpText = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + "<x:xmpmeta/>";
    // A segment's length is stored high byte first and includes its own two bytes. The 41 bytes of
    // text therefore give 43, written as 00 2B.
    const std::string xmp = std::string("\xFF\xE1") + char((xmpText.size() + 2) >> 8) + char((xmpText.size() + 2) & 0xFF) +
                            xmpText;
    // The new segment goes directly behind the two-byte start marker, ahead of the EXIF segment.
    writeBytes(folder / "xmp-first.jpg", exif.substr(0, 2) + xmp + exif.substr(2));
    ExifMetaData record;
    EXPECT_FALSE(qor::readExifData(qor::STRING((folder / "xmp-first.jpg").c_str()), record));
    EXPECT_EQ(bytes(record.Make), "") << "untouched";
    // Reading the unchanged file proves that the inserted segment caused the refusal, not a sample
    // without EXIF data.
    EXPECT_TRUE(qor::readExifData(qor::STRING((folder / samples[1].file).c_str()), record)) << "the file itself";
}

// ---- Handcrafted directories -----------------------------------------------------------------

// A TIFF file written piece by piece in either byte order: the header, then directories
// and values appended where the test puts them.
class Tiff {
public:
    explicit Tiff(bool motorola) : motorola(motorola)
    {
        // The length is given explicitly because the mark contains a zero byte, where a C string
        // would end.
        bytes = motorola ? std::string("MM\x00\x2A", 4) : std::string("II\x2A\x00", 4);
        // Reserves the offset of the first directory, which first() fills in later. The header is
        // 8 bytes long, so the first thing appended is at offset 8.
        bytes += u32(0);
    }
    std::string u16(uint16_t v) const
    {
        // 0x1234 is written as 12 34 for Motorola and 34 12 for Intel.
        const char b[2] = {char(motorola ? v >> 8 : v & 0xFF), char(motorola ? v & 0xFF : v >> 8)};
        return std::string(b, 2);
    }
    std::string u32(uint32_t v) const
    {
        std::string b;
        // The shifts run 24, 16, 8, 0 for Motorola and 0, 8, 16, 24 for Intel. The shift binds
        // tighter than the mask, so one byte is left each time.
        for (int i = 0; i < 4; ++i)
            b += char(v >> (motorola ? 24 - 8 * i : 8 * i) & 0xFF);
        return b;
    }
    // A short sits in the first two bytes of the value field in both byte orders. Writing it with
    // u32 would move it to the last two under Motorola.
    std::string shortValue(uint16_t v) const { return u16(v) + std::string(2, '\0'); }
    // Eight bytes do not fit into an entry, so a rational is appended first and the entry holds
    // its offset.
    std::string rational(uint32_t num, uint32_t den) const { return u32(num) + u32(den); }

    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        // The length is not checked here. Any other size would shift the entries behind it off the
        // 12-byte grid that readers and link() count on.
        std::string value; // four bytes in file order
    };
    // Appends bytes; their offset.
    uint32_t append(const std::string& data)
    {
        // The size before appending is the offset of the new data, so it has to be taken first.
        const auto at = static_cast<uint32_t>(bytes.size());
        bytes += data;
        return at;
    }
    // Appends a directory; its offset. The next offset is patched with link().
    uint32_t directory(const std::vector<Entry>& entries, uint32_t next = 0)
    {
        // A directory takes 2 bytes for the count, 12 for each entry and 4 for the next offset, so
        // one entry makes 18 bytes. Entries are written in the order given, without sorting, which
        // lets tests repeat a tag.
        std::string d = u16(static_cast<uint16_t>(entries.size()));
        for (const Entry& e : entries)
            d += u16(e.tag) + u16(e.type) + u32(e.count) + e.value;
        return append(d + u32(next));
    }
    void first(uint32_t offset) { bytes.replace(4, 4, u32(offset)); }
    // Sets the next-directory offset of the directory at `at`.
    void link(uint32_t at, uint32_t next)
    {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
        // The count is read back in the file's own byte order to find the field behind the
        // entries. For one entry at offset 8 that is 8 + 2 + 12 = 22.
        const uint32_t count = motorola ? b[0] << 8 | b[1] : b[1] << 8 | b[0];
        bytes.replace(at + 2 + 12 * count, 4, u32(next));
    }

    bool motorola;
    std::string bytes;
};

// Reads the bytes as a stream: the result, or the outcome's text when it throws.
std::string readBytesInto(const std::string& data, ExifMetaData& record)
{
    std::istringstream in(data);
    bool found = false;
    const std::string result = outcome([&] { found = qor::readExifData(in, record); });
    // Gives "true" or "false" for a normal return and otherwise the exception's class and message,
    // so that tests can compare all three with one text.
    return result == "ok" ? (found ? "true" : "false") : result;
}

// TIFF codes for the type of an entry's value; they fill the type field of the handmade entries.
constexpr uint16_t ascii = 2, shortType = 3, longType = 4, rationalType = 5, undefined = 7, signedRational = 10;

TEST(ExifReader, ValuesComeOutAlikeInBothByteOrders)
{
    for (const bool motorola : {false, true}) {
        SCOPED_TRACE(motorola ? "MM" : "II");
        Tiff t(motorola);
        // 10/2500 comes out reduced to 1/250.
        const uint32_t exposure = t.append(t.rational(10, 2500));
        const uint32_t fNumber = t.append(t.rational(40000000, 1));
        // Negative terms are passed as their unsigned 32-bit pattern. -2/4 must come out as -1/2,
        // and 3/-6 below as -1/2 too, with the sign moved to the numerator.
        const uint32_t shutter = t.append(t.rational(static_cast<uint32_t>(-2), 4));
        const uint32_t bias = t.append(t.rational(3, static_cast<uint32_t>(-6)));
        const uint32_t focal = t.append(t.rational(5, 0));
        // The text ends at the zero byte inside it and loses the blanks on both sides, so "Model
        // X" remains of 16 bytes.
        const uint32_t model = t.append(std::string("  Model X  \0junk", 16));
        const uint32_t lens = t.append(t.rational(18, 1) + t.rational(55, 1) + t.rational(35, 10) + t.rational(56, 10));
        // The first eight bytes name the character code and are not part of the comment. The
        // length of 20 takes in the literal's own terminator.
        const uint32_t comment = t.append(std::string("ASCII\0\0\0 said \0more", 20));
        // Built after the values because its entries store their offsets. The text "Sny" and the
        // single integers sit in the entries themselves.
        const uint32_t ifd = t.directory({
            {271, ascii, 4, std::string("Sny\0", 4)},
            {272, ascii, 16, t.u32(model)},
            {33434, rationalType, 1, t.u32(exposure)},
            {33437, rationalType, 1, t.u32(fNumber)},
            {37377, signedRational, 1, t.u32(shutter)},
            {37380, signedRational, 1, t.u32(bias)},
            {37386, rationalType, 1, t.u32(focal)},
            {42034, rationalType, 4, t.u32(lens)},
            {274, shortType, 1, t.shortValue(6)},
            {40962, shortType, 1, t.shortValue(0x1234)},
            {40963, longType, 1, t.u32(70000)},
            {34867, longType, 1, t.u32(0x10203)},
            {36864, undefined, 4, "0232"},
            {41728, undefined, 1, std::string("\x03\x00\x00\x00", 4)},
            {37121, undefined, 4, std::string("\x01\x02\x03\x00", 4)},
            {37510, undefined, 20, t.u32(comment)},
            // Of the right tag with another type or count: skipped.
            {296, longType, 1, t.u32(2)},
            {282, rationalType, 2, t.u32(exposure)},
            {37383, shortType, 2, t.shortValue(3)},
            {270, shortType, 1, t.shortValue(3)},
        });
        t.first(ifd);
        ExifMetaData r;
        ASSERT_EQ(readBytesInto(t.bytes, r), "true");
        EXPECT_EQ(bytes(r.Make), "Sny");
        EXPECT_EQ(bytes(r.Model), "Model X");
        EXPECT_EQ(r.ExposureTime.numerator, 1);
        EXPECT_EQ(r.ExposureTime.denominator, 250);
        EXPECT_EQ(r.FNumber.numerator, 40000000) << "not reduced: a term of 10,000,000 or more";
        EXPECT_EQ(r.FNumber.denominator, 1);
        EXPECT_EQ(r.ShutterSpeedValue.numerator, -1);
        EXPECT_EQ(r.ShutterSpeedValue.denominator, 2);
        EXPECT_EQ(r.ExposureBiasValue.numerator, -1);
        EXPECT_EQ(r.ExposureBiasValue.denominator, 2);
        EXPECT_EQ(r.FocalLength.numerator, 5) << "a denominator of 0 stays as read";
        EXPECT_EQ(r.FocalLength.denominator, 0);
        EXPECT_EQ(bytes(qor::getLensText(r)), "18-55mm f/3.5-5.6");
        EXPECT_EQ(r.Orientation, 6);
        // The bytes 12 and 34 differ, so a swapped reading would show up as 0x3412.
        EXPECT_EQ(r.PixelXDimension, 0x1234);
        EXPECT_EQ(r.PixelYDimension, 70000);
        EXPECT_EQ(r.ISOSpeed, 0x10203);
        EXPECT_STREQ(r.ExifVersion.data(), "0232");
        EXPECT_EQ(r.FileSource, 3);
        // The parentheses keep the commas inside the braces from splitting the macro's arguments.
        EXPECT_EQ((std::array<uint8_t, 4>{1, 2, 3, 0}), r.ComponentsConfiguration);
        EXPECT_EQ(bytes(r.UserComment), "said");
        // This and the next three checks belong to the skipped entries: the fields must still have
        // their starting values.
        EXPECT_EQ(r.ResolutionUnit, -1);
        EXPECT_EQ(r.XResolution.denominator, 0);
        EXPECT_EQ(r.MeteringMode, -1);
        EXPECT_EQ(bytes(r.ImageDescription), "");
    }
}

TEST(ExifReader, LaterDirectoriesOfAChainOnlyFillInWhileOneDirectorysLaterEntryWins)
{
    Tiff t(true);
    // Directories are written from the last to the first, since a pointer can be stored once its
    // target's offset is known.
    const uint32_t exifIfd = t.directory({{37383, shortType, 1, t.shortValue(2)}});
    const uint32_t ifd1 = t.directory({
        {274, shortType, 1, t.shortValue(8)},
        {259, shortType, 1, t.shortValue(6)},
        {259, shortType, 1, t.shortValue(7)},
        {37383, shortType, 1, t.shortValue(5)},
        {296, shortType, 1, t.shortValue(2)},
    });
    const uint32_t ifd0 = t.directory({
        {274, shortType, 1, t.shortValue(1)},
        {274, shortType, 1, t.shortValue(3)},
        {34665, longType, 1, t.u32(exifIfd)},
    }, ifd1);
    t.first(ifd0);
    ExifMetaData r;
    ASSERT_EQ(readBytesInto(t.bytes, r), "true");
    EXPECT_EQ(r.Orientation, 3) << "IFD0's later entry; IFD1 does not overwrite it";
    // IFD1 offers 5 for the same field, so the 2 proves that the Exif directory takes effect
    // before the chain goes on.
    EXPECT_EQ(r.MeteringMode, 2) << "set by the Exif directory";
    EXPECT_EQ(r.Compression, 7) << "only IFD1 has it: its later entry";
    EXPECT_EQ(r.ResolutionUnit, 2);
}

// How long a read took, in milliseconds.
template <class Work>
long long timed(Work work)
{
    // A steady clock is not moved by changes of the system time, which could otherwise distort the
    // duration.
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

TEST(ExifReader, LoopsAndDeepPointersEndWithTheFieldsRead)
{
    struct LoopCase {
        const char* what;
        std::function<std::string()> make;
    };
    const LoopCase cases[] = {
        {"a chain pointing to itself",
         [] {
             Tiff t(false);
             const uint32_t ifd = t.directory({{271, ascii, 2, std::string("A\0\0\0", 4)}});
             // The directory's own offset is known after it has been appended, so the loop is
             // closed by patching.
             t.link(ifd, ifd);
             t.first(ifd);
             return t.bytes;
         }},
        {"IFD0 and IFD1 pointing to each other",
         [] {
             Tiff t(true);
             // Written with a next offset of 0 first, because IFD1 does not exist yet; link() then
             // closes the circle.
             const uint32_t ifd0 = t.directory({{271, ascii, 2, std::string("A\0\0\0", 4)}});
             const uint32_t ifd1 = t.directory({{272, ascii, 2, std::string("B\0\0\0", 4)}}, ifd0);
             t.link(ifd0, ifd1);
             t.first(ifd0);
             return t.bytes;
         }},
        {"an Exif pointer back to IFD0",
         [] {
             Tiff t(false);
             // Written by hand because an entry has to hold the offset of the directory it belongs
             // to, which directory() returns too late. The parts are a count of 2, two entries and
             // a next offset of 0.
             const uint32_t ifd0 = t.append(t.u16(2));
             t.bytes += t.u16(271) + t.u16(ascii) + t.u32(2) + std::string("A\0\0\0", 4);
             t.bytes += t.u16(34665) + t.u16(longType) + t.u32(1) + t.u32(ifd0) + t.u32(0);
             t.first(ifd0);
             return t.bytes;
         }},
    };
    for (const LoopCase& c : cases) {
        ExifMetaData r;
        std::string result;
        const long long ms = timed([&] { result = readBytesInto(c.make(), r); });
        EXPECT_EQ(result, "true") << c.what;
        EXPECT_EQ(bytes(r.Make), "A") << c.what;
        // The limit makes an endless walk visible as more than a wrong value; the fields read
        // before the loop must be there too.
        EXPECT_LT(ms, 1000) << c.what;
    }

    // Exif pointers nine deep: the ninth directory below IFD0 is not read.
    Tiff t(false);
    // The chain is built from its deepest directory outwards, as each one stores the offset of the
    // one below it.
    uint32_t below = t.directory({{315, ascii, 2, std::string("9\0\0\0", 4)}});
    for (int depth = 8; depth >= 1; --depth) {
        std::vector<Tiff::Entry> entries = {{34665, longType, 1, t.u32(below)}};
        // The eighth directory gets a model and the ninth an artist, so the two results show
        // exactly where the descent stops.
        if (depth == 8)
            entries.push_back({272, ascii, 2, std::string("8\0\0\0", 4)});
        below = t.directory(entries);
    }
    t.first(t.directory({{34665, longType, 1, t.u32(below)}}));
    ExifMetaData r;
    EXPECT_EQ(readBytesInto(t.bytes, r), "true");
    EXPECT_EQ(bytes(r.Model), "8");
    EXPECT_EQ(bytes(r.Artist), "");
}

// Counts from the file that promise more than the file holds: "File Read Failed" with
// no allocation beyond the file's size, or the bytes there are for a text.
TEST(ExifReader, CountsBeyondTheFileFailWithoutAllocatingThem)
{
    struct BadCase {
        const char* what;
        // Returns the offset as text, which the loop below converts back with stoul.
        std::function<std::string(Tiff&)> directory; // appends what the case needs; the first directory
        std::string result;
        std::string make; // the fields read before
        // Padding is switched off for the cut-off directory, because zero bytes would supply its
        // missing entries and it would no longer be short.
        bool padded = true; // to 200 bytes
    };
    const std::string cutShort = "ReadError: File Read Failed";
    // The counts are far beyond what the files hold. For example, 65,535 entries of 12 bytes would
    // need 786,420 bytes, while that file has 200.
    const BadCase cases[] = {
        {"entries cut short",
         [](Tiff& t) {
             const uint32_t at = t.directory({{271, ascii, 2, std::string("A\0\0\0", 4)},
                                              {34665, longType, 1, t.u32(0)}});
             // Claims five entries but holds part of one. The value is appended as a C string, so
             // the data ends after the B, 9 bytes into a 12-byte entry.
             const uint32_t cut = t.append(t.u16(5) + t.u16(272) + t.u16(ascii) + t.u32(2) + "B\0\0\0");
             // Skips the count (2), the first entry (12) and the second entry's tag, type and
             // count (8) to reach the value field, which now points to the cut-off directory.
             t.bytes.replace(at + 2 + 12 + 8, 4, t.u32(cut));
             return std::to_string(at);
         },
         cutShort, "A", false},
        {"65535 entries",
         [](Tiff& t) { return std::to_string(t.append(t.u16(65535) + std::string(180, '\x01'))); }, cutShort, ""},
        {"a MakerNote of 0xFFFFFFFF bytes",
         [](Tiff& t) {
             return std::to_string(t.directory({{271, ascii, 2, std::string("A\0\0\0", 4)},
                                                {37500, undefined, 0xFFFFFFFF, t.u32(8)}}));
         },
         cutShort, "A"},
        {"a CFAPattern beyond the end",
         [](Tiff& t) { return std::to_string(t.directory({{41730, undefined, 16, t.u32(100000)}})); }, cutShort, ""},
        {"a UNICODE comment of 2^31 bytes",
         [](Tiff& t) {
             // The character code itself is complete, so the failure comes from the length of the
             // text behind it and not from an unknown code.
             const uint32_t code = t.append(std::string("UNICODE\0", 8));
             return std::to_string(t.directory({{271, ascii, 2, std::string("A\0\0\0", 4)},
                                                {37510, undefined, 0x80000000u, t.u32(code)}}));
         },
         cutShort, "A"},
        {"an ASCII text of 2^31 bytes takes the bytes there are",
         [](Tiff& t) {
             // A plain text differs from the blocks: it may end at a zero byte, so the huge count
             // is no error and "Canon" is returned.
             const uint32_t text = t.append(std::string("Canon\0", 6));
             return std::to_string(t.directory({{271, ascii, 0x80000000u, t.u32(text)}}));
         },
         "true", "Canon"},
    };
    for (const BadCase& c : cases) {
        Tiff t(false);
        t.first(static_cast<uint32_t>(std::stoul(c.directory(t))));
        if (c.padded)
            t.bytes.resize(std::max<std::size_t>(t.bytes.size(), 200), '\0');
        ExifMetaData r;
        AllocationCountdown countdown;
        std::string result;
        const long long ms = timed([&] { result = readBytesInto(t.bytes, r); });
        EXPECT_EQ(result, c.result) << c.what;
        // Fields read before the failure stay in the record, so the caller may see a partly filled
        // one after an exception.
        EXPECT_EQ(bytes(r.Make), c.make) << c.what;
        // The extra 64 KB leaves room for buffers of fixed size. A file of 200 bytes allows 65,736
        // bytes, far less than the 2^31 some of the counts claim.
        const std::size_t limit = t.bytes.size() + 64 * 1024;
        EXPECT_LE(countdown.largestArrayBlock(), limit) << c.what;
        EXPECT_LE(countdown.largestTextBlock(), limit) << c.what;
        EXPECT_LT(ms, 1000) << c.what;
    }
}

TEST(ExifReader, FilesWithoutAHeaderOrWithBrokenSegmentsHaveNone)
{
    // A segment's length counts its own two bytes, so 0 and 1 are impossible, and a reader that
    // moved on by them could stop advancing. The lengths passed to std::string keep the zero bytes
    // in the data.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "no image here"},
        {"a TIFF mark with another magic", std::string("II\x2B\x00\x08\x00\x00\x00", 8)},
        {"a JPEG segment of length 0", std::string("\xFF\xD8\xFF\xE0\x00\x00JFIF", 10)},
        {"a JPEG segment of length 1", std::string("\xFF\xD8\xFF\xE0\x00\x01JFIF", 10)},
        {"a JPEG without APP1", std::string("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xD9", 10)},
        {"an APP1 that is not EXIF", std::string("\xFF\xD8\xFF\xE1\x00\x10" "Exit\0\0II\x2A\x00\x08\x00\x00\x00", 20)},
        {"an EXIF segment of length 0", std::string("\xFF\xD8\xFF\xE1\x00\x00" "Exif\0\0II\x2A\x00\x08\x00\x00\x00", 20)},
    };
    for (const auto& c : cases) {
        ExifMetaData r;
        std::string result;
        const long long ms = timed([&] { result = readBytesInto(c.bytes, r); });
        // Broken input of this kind is reported as "no EXIF data", not as an exception.
        EXPECT_EQ(result, "false") << c.what;
        EXPECT_LT(ms, 1000) << c.what;
    }
    // The identifier compares without regard to case; the header follows it.
    const std::string exif = std::string("\xFF\xD8\xFF\xE1\x00\x2A" "EXIF\0\0", 12);
    Tiff t(false);
    t.first(t.directory({{271, ascii, 2, std::string("A\0\0\0", 4)}}));
    ExifMetaData r;
    // Offsets count from the TIFF header and not from the start of the file. The header begins at
    // byte 12 here, so the directory at offset 8 is at byte 20 of the stream.
    EXPECT_EQ(readBytesInto(exif + t.bytes, r), "true");
    EXPECT_EQ(bytes(r.Make), "A");

    ExifMetaData untouched;
    TempFolder folder;
    // A missing file and a folder both give false instead of an exception, so callers cannot tell
    // them from an image without EXIF data.
    EXPECT_FALSE(qor::readExifData(qor::STRING((folder / "missing.jpg").c_str()), untouched));
    EXPECT_FALSE(qor::readExifData(qor::STRING(folder.root.c_str()), untouched)) << "a folder";
}

// Every allocation of a read fails in turn: the library's error comes out, nothing leaks.
TEST(ExifReader, AFailingAllocationLeavesNothingBehind)
{
    Tiff t(true);
    // The three values take different paths through the reader: a raw block, a plain text and a
    // Unicode comment that has to be converted. The counts below are their exact sizes: 13, 17 and
    // 8 + 4 = 12.
    const uint32_t note = t.append("maker's bytes");
    const uint32_t model = t.append("A long model name");
    const uint32_t comment = t.append(std::string("UNICODE\0", 8) + std::string("A\0b\0", 4));
    t.first(t.directory({
        {272, ascii, 17, t.u32(model)},
        {37500, undefined, 13, t.u32(note)},
        {37510, undefined, 12, t.u32(comment)},
    }));
    AllocationCountdown countdown;
    EXPECT_GT(countdown.failEachInTurn("reading", [&] {
        // The record and the stream are created inside the function, so a repeated read starts
        // with empty fields and at the first byte.
        ExifMetaData r;
        std::istringstream in(t.bytes);
        qor::readExifData(in, r);
    }),
              0);
}

TEST(ExifNames, MeteringModesAndExposurePrograms)
{
    // The starting value -1 gives an empty name, whereas codes beyond the named ones give "Other".
    // The two lists end at different points: 7 and 8 still name an exposure program but no
    // metering mode.
    const struct {
        int16_t value;
        const char* metering;
        const char* program;
    } cases[] = {
        {-1, "", ""},
        {0, "Unknown", "Not defined"},
        {2, "Center-weighted average", "Normal program"},
        {6, "Partial", "Action program"},
        {7, "Other", "Portrait mode"},
        {8, "Other", "Landscape mode"},
        {9, "Other", "Other"},
        {255, "Other", "Other"},
    };
    for (const auto& c : cases) {
        // Compares the characters and not the pointers, since the names are C strings.
        EXPECT_STREQ(qor::getMeteringModeName(c.value), c.metering) << c.value;
        EXPECT_STREQ(qor::getExposureProgramName(c.value), c.program) << c.value;
    }
}

} // namespace
