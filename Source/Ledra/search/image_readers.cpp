/*
 * Supplies two functions that take a path: one returns the recognizer's code as an int, the other
 * fills an EXIF record.
 */
#include "Source/Ledra/search/image_readers.h"

#include "Source/Ledra/search/filetype/file_type.h"
#include "qor/exif_reader.h"
#include "qor/file.h"

ImageMetadataReaders ledraImageReaders()
{
    return {[](const qor::STRING& path) {
                int32_t binaryFlag = 0;
                return int{getFileType(qor::systemName(path).c_str(), binaryFlag)};
            },
            [](const qor::STRING& path, qor::ExifMetaData& record) { return qor::readExifData(path, record); }};
}
