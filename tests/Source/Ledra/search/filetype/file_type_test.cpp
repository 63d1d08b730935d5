// The file-type recognizer: handcrafted files against the signature table, the modes
// of the bytes each signature sees, files that Debian's tools make, the stream form,
// the names and flags of the codes, and openTypedFile.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Source/Ledra/search/filetype/file_type.h"
#include "tests/qor/support.h"

namespace {

using namespace qor_test;

class FileType : public FilesInFolder {
protected:
    // The code of a file of these bytes, and the flag it hands out (-5: untouched).
    std::pair<int, int> classify(const std::string& bytes)
    {
        write("sample", bytes);
        int32_t flag = -5;
        const int code = getFileType((folder / "sample").c_str(), flag);
        return {code, flag};
    }
};

// n bytes of plain words and line ends (letters alone would read as HP-GL mnemonics).
std::string prose(std::size_t n)
{
    std::string text;
    while (text.size() < n)
        text += "hello world\n";
    text.resize(n);
    return text;
}

// A CR LF text longer than the bytes examined, with the CR of one pair as their last.
std::string crLfTextWithPairAtTheEdge() { return prose(1023) + "\r\nmore text\r\n"; }

struct Case {
    const char* what;
    std::string bytes;
    int code;
    int flag; // -5: left untouched
};

TEST_F(FileType, HandcraftedFilesGetTheirSignaturesCode)
{
    const std::string bitmapHeader = "BM" + std::string("\x36\x00\x00\x00", 4);
    const Case cases[] = {
        {"FF D8", "\xFF\xD8\xFF\xE0 rest", 30, 1},
        {"Intel TIFF", std::string("II\x2A\x00\x08\x00\x00\x00", 8), 22, 1},
        {"Motorola TIFF", std::string("MM\x00\x2A\x00\x00\x00\x08", 8), 21, 1},
        {"BM with zeros in bytes 6 to 9", bitmapHeader + std::string(8, '\0'), 35, 1},
        {"BM with a non-zero byte in 6 to 9: the group fails, entry 15 follows",
         "BM\x01\x01" + std::string("\x00\x00\x00\x07\x00\x00\x00\x00", 8) + "xy", 25, 1},
        {"\"public\" in the text", "int x;\nthis is public\n", 23, 0},
        {"\"#define\" in the text", "#define x_width 8\n", 24, 0},
        {"CR LF text", "line one\r\nline two\r\n", 9, 0},
        {"CR LF pair split by the end of the examined bytes", crLfTextWithPairAtTheEdge(), 9, 0},
        {"letters 161 to 255", "caf\xE9 cr\xE8me br\xFBl\xE9\n", 10, 0},
        {"a byte from 127 to 160", "some text \x80 more\n", 7, -5},
        {"a lone CR", "line one\rline two\n", 7, -5},
        {"32000 binary bytes", std::string(32000, '\0'), 37, 1},
        {"32000 ASCII bytes", prose(32000), 9, 0},
        {"HP-GL", "IN;SP1;PA10,10;PD20,20;LBHello world\x03;PU;\n", 41, 0},
        {"HP-GL escapes and a label terminator of its own", "\x1B.(IN;DT*;LBa label*PA1,1;\x1B.Z", 41, 0},
        {"HP-GL with a word that is no mnemonic", "IN;SP1;P\x01", 7, -5},
        {"PostScript", "%!PS-Adobe-3.0\n%%Title: x\n", 43, 0},
        {"XPM", "/* XPM */\nstatic char *x[] = {\n};\n", 31, 0},
        {"GIF", "GIF89a\x08\x00", 29, 1},
        {"PC Research fax, both parts", std::string("\x00PC Research, Inc\x00\x00\x00\x00\x00\x00 rest", 29), 32, 1},
        {"PC Research fax, second part wrong", std::string("\x00PC Research, Ltd\x00\x00\x00\x00\x00\x00 rest", 29), 7, -5},
        {"PCX", std::string("\x0A\x05\x01\x08\x00\x00", 6), 34, 1},
        {"RLC: one line of one run", std::string("\x00\x01\x00\x09\x00\x01\x00\x00\x00\x07", 10), 19, 1},
        {"RLC with a run that ends before it starts", std::string("\x00\x01\x00\x09\x00\x01\x00\x07\x00\x00", 10), 7,
         -5},
        {"RLC with more lines than it says", std::string("\x00\x01\x00\x09\x00\x00\x00\x00\x00\x00", 10), 7, -5},
        // 65536 x 65536 wraps to 0 in 32 bits: 3 colours and the header make 18 bytes.
        {"pixmap whose size wraps", std::string("\x00\x01\x00\x00\x00\x01\x00\x00\x03", 9) + std::string(9, '\x01'),
         33, 1},
        {"server natural font, both parts", std::string("\x00\x00\x00\x04", 4) + std::string(100, '\x01') +
                                                std::string("\x00\x00\x00\x04", 4),
         46, 1},
        {"a file shorter than the second part's offset", std::string("\x00\x00\x00\x04", 4), 7, -5},
        {"cpio in ASCII", std::string("070707000000\0", 13), 15, 1},
        {"ar", "!<arch>\nmember/", 12, 1},
        {"empty file", "", 8, -5},
    };
    for (const Case& c : cases) {
        const auto [code, flag] = classify(c.bytes);
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(flag, c.flag) << c.what;
    }
}

TEST_F(FileType, APathThatDoesNotExistOrCannotBeReadIsUnknownWithTheFlagUntouched)
{
    int32_t flag = -5;
    EXPECT_EQ(getFileType((folder / "missing").c_str(), flag), FileTypeCode::unknown);
    EXPECT_EQ(getFileType(root.c_str(), flag), FileTypeCode::unknown) << "a folder";
    EXPECT_EQ(flag, -5);
}

// A tar header whose checksum it names, made by hand: the sum covers bytes 0 to 344
// with the checksum field counted as blanks, and "%o" skips leading white space.
std::string tarHeader(const std::string& checksumField)
{
    std::string header(512, '\0');
    header.replace(0, 9, "notes.txt");
    header.replace(100, 7, "0000644");
    unsigned sum = 0;
    for (int i = 0; i < 345; ++i)
        sum += i >= 148 && i < 156 ? ' ' : static_cast<unsigned char>(header[static_cast<std::size_t>(i)]);
    char field[16];
    std::snprintf(field, sizeof field, checksumField.c_str(), sum);
    header.replace(148, std::string(field).size(), field);
    return header;
}

TEST_F(FileType, TarHeadersAreCheckedByTheirSum)
{
    EXPECT_EQ(classify(tarHeader("%06o")).first, 16);
    EXPECT_EQ(classify(tarHeader("  %o")).first, 16) << "leading blanks";
    EXPECT_EQ(classify(tarHeader("%06o").substr(0, 511)).first, 7) << "shorter than a block";
    std::string wrong = tarHeader("%06o");
    wrong[0] = 'm';
    EXPECT_EQ(classify(wrong).first, 7);

    // Octal digits up to the last byte read: the field is read within the buffer
    // (AddressSanitizer sees a read past it).
    std::string digits = std::string(148, '\0') + std::string(512 - 148, '7');
    const std::vector<unsigned char> exact(digits.begin(), digits.end());
    int32_t flag = -5;
    EXPECT_EQ(getFileTypeOfData(exact.data(), exact.size(), 512, flag), 7);
}

TEST_F(FileType, TextSignaturesSeeCrLfAsLfAndBinaryOnesSeeTheBytes)
{
    // "#~1" LF is a text signature: CR LF matches it; the binary view keeps the CR.
    EXPECT_EQ(classify("#~1\r\nrest").first, 42);
    // 0x1A is an ordinary byte in text mode: it makes the text test fail, nothing more.
    EXPECT_EQ(classify("text\x1A more\n").first, 7);
}

TEST(FileTypeNames, CodesHaveTheirNamesAndFlags)
{
    const struct {
        uint8_t code;
        const char* name;
        int32_t binary;
    } cases[] = {
        {7, "unknown file format", 1},
        {8, "empty file", 1},
        {9, "ascii file", 0},
        {10, "iso8559 ascii file", 0},
        {13, "mototola cpio-archive", 1},
        {23, "strange format, update magic!", 0},
        {24, "X11 bitmap", 0},
        {30, "JPEG Image", 1},
        {32, "PC Research 'group_3' FAX file", 1},
        {41, "HPGL Plotteroutput", 0},
        {47, "HP Laser Font", 1},
        {6, "strange format, update magic!", 1},
        {48, "strange format, update magic!", 1},
        {255, "strange format, update magic!", 1},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(getFileTypeName(c.code), c.name) << int{c.code};
        EXPECT_EQ(isBinaryFileType(c.code), c.binary) << int{c.code};
    }
}

TEST_F(FileType, TheStreamFormSeesTheBytesAsTheStreamDeliversThem)
{
    std::istringstream jpeg(std::string("\xFF\xD8\xFF\xE0", 4));
    EXPECT_EQ(getFileType(jpeg), 30);
    EXPECT_EQ(jpeg.tellg(), 0) << "rewound";

    // In binary mode a CR LF text has CRs: it is no text.
    std::istringstream crLf("line one\r\nline two\r\n");
    EXPECT_EQ(getFileType(crLf), 7);

    // The recognizer's own text-mode stream folds the pairs; the size is the file's.
    write("text", "line one\r\nline two\r\n");
    uint8_t code = 0;
    const auto text = openTypedFile((folder / "text").c_str(), code);
    ASSERT_TRUE(text);
    EXPECT_EQ(code, 9);
    EXPECT_TRUE(text->isTextMode());
    EXPECT_EQ(text->fileSize(), 20);
    EXPECT_EQ(getFileType(*text), 9);
    std::string line;
    std::getline(*text, line);
    EXPECT_EQ(line, "line one") << "rewound after classifying, CR LF read as LF";
    EXPECT_EQ(text->tellg(), 10) << "positions count the file's bytes";
    std::getline(*text, line);
    EXPECT_EQ(line, "line two");

    std::istringstream empty("");
    EXPECT_EQ(getFileType(empty), FileTypeCode::empty);
}

TEST_F(FileType, OpenTypedFileOpensInTheModeOfTheSignature)
{
    const struct {
        const char* what;
        std::string bytes;
        int code;
        bool textMode;
        std::string read;
    } cases[] = {
        {"text", "a\r\nb\r\n", 9, true, "a\nb\n"},
        {"JPEG", "\xFF\xD8\r\n", 30, false, "\xFF\xD8\r\n"},
        {"unknown", "\x01\x02\r\n", 7, false, "\x01\x02\r\n"},
        // A CR LF pair across the stream's chunks is still one LF.
        {"long text", prose(4095) + "\r\nb", 9, true, prose(4095) + "\nb"},
    };
    for (const auto& c : cases) {
        write("typed", c.bytes);
        uint8_t code = 0;
        const auto stream = openTypedFile((folder / "typed").c_str(), code);
        ASSERT_TRUE(stream) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(stream->isTextMode(), c.textMode) << c.what;
        const std::string read((std::istreambuf_iterator<char>(*stream)), std::istreambuf_iterator<char>());
        EXPECT_EQ(read, c.read) << c.what;
    }
    uint8_t code = 0;
    EXPECT_FALSE(openTypedFile((folder / "missing").c_str(), code));
    EXPECT_EQ(code, FileTypeCode::unknown);
}

// ---- Files that Debian's tools make ---------------------------------------------------------

TEST_F(FileType, FilesMadeByArchiversAndImageMagickGetTheirCodes)
{
    const std::string in = "cd '" + root + "' && ";
    write("notes.txt", "a few words\n");
    commandOutput(in + "tar --format=v7 -cf v7.tar notes.txt");
    commandOutput(in + "tar --format=ustar -cf ustar.tar notes.txt");
    commandOutput(in + "echo notes.txt | cpio --quiet -o -H odc > odc.cpio");
    commandOutput(in + "ar rc library.a notes.txt 2>/dev/null");
    const struct {
        const char* file;
        const char* make; // with ImageMagick, or nothing
        int code;
    } cases[] = {
        {"v7.tar", nullptr, 16},
        {"ustar.tar", nullptr, 16},
        {"odc.cpio", nullptr, 15},
        {"library.a", nullptr, 12},
        {"image.gif", "", 29},
        {"image.bmp", "", 35},
        {"image.pcx", "", 34},
        {"image.xpm", "", 31},
        {"image.xbm", "", 24},
        {"image.jpg", "", 30},
        // ImageMagick 6 writes TIFF in the byte order that its TIFF define names.
        {"intel.tif", "-endian LSB -define tiff:endian=lsb", 22},
        {"motorola.tif", "-endian MSB -define tiff:endian=msb", 21},
    };
    for (const auto& c : cases) {
        if (c.make)
            commandOutput(in + "convert -size 16x12 gradient:red-blue " + c.make + " " + c.file);
        int32_t flag = -5;
        EXPECT_EQ(getFileType((folder / c.file).c_str(), flag), c.code) << c.file;
    }

    // One checksum byte changed: the sum no longer holds.
    std::string tar = readBytes(folder / "ustar.tar");
    tar[150] = tar[150] == '1' ? '2' : '1';
    EXPECT_EQ(classify(tar).first, 7);
}

} // namespace
