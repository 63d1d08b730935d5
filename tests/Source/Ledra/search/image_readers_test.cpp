// The program's image readers, installed as the program's services install them: a JPEG with
// EXIF data stored as a version gets its EXIF row, other files get none.

#include <gtest/gtest.h>

#include <string>

#include "Source/Ledra/repository/repository_services.h"
#include "Source/Ledra/search/image_readers.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"

namespace {

using namespace qor_test;

class ImageReaders : public FileRows {
protected:
    // The EXIF row of a version as "manufacturer|camera|lens|iso|metering mode|date", or "".
    std::string exifRowOf(int itemId, int version) const
    {
        return listOf("select manufacturer || '|' || camera || '|' || lens || '|' || iso_speed || '|' || "
                      "metering_mode || '|' || substr(cast(original_date_time as text), 1, 10) from i_exif_data where item_id = " +
                      std::to_string(itemId) + " and version = " + std::to_string(version));
    }
};

TEST_P(ImageReaders, AJpegStoredAsAVersionGetsItsExifRow)
{
    const ImageMetadataReadersInstaller installed{ledraImageReaders()};
    const std::string photo = work / "sources/photo.jpg";
    commandOutput("convert -size 32x24 gradient:red-blue '" + photo + "'");
    commandOutput("exiftool -q -overwrite_original -EXIF:Make=Canon '-EXIF:Model=EOS 5D' -EXIF:LensModel=Unknown "
                  "'-EXIF:LensInfo=18 55 3.5 5.6' -EXIF:ISO=400 -EXIF:MeteringMode#=5 "
                  "'-EXIF:DateTimeOriginal=2011:07:14 16:05:09' '" + photo + "'");
    const FilePointer file = newFile("Photo", mapped->ID);
    file->addVersion(photo.c_str(), "");
    const std::string row = exifRowOf(file->ID, 1);
    EXPECT_EQ(row.substr(0, row.rfind('|')), "Canon|EOS 5D|18-55mm f/3.5-5.6|400|5");
    EXPECT_EQ(row.substr(row.rfind('|') + 1), "2011-07-14");

    // A text file is no image: its version has no row.
    file->addVersion(source("notes.txt", "plain words\n").c_str(), "");
    EXPECT_EQ(exifRowOf(file->ID, 2), "");
}

INSTANTIATE_TEST_SUITE_P(Engines, ImageReaders, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
