#pragma once
// What the repository reads of an image: its kind, by the file-type recognizer, and
// its EXIF block, by the EXIF reader. Both belong to the search library, which the
// program installs here at start-up (the repository does not link it); tests install
// doubles. Without them no image is read.

#include <functional>

#include "qor/exif_meta_data.h"
#include "qor/string.h"

// The recognizer's codes of the images that carry EXIF data.
namespace ImageFileType {
constexpr int tiffMotorola = 21; // "MM" 00 2A
constexpr int tiffIntel = 22;    // "II" 2A 00
constexpr int jpeg = 30;         // FF D8
} // namespace ImageFileType

struct ImageMetadataReaders {
    // The recognizer's code of the file at the path.
    std::function<int(const qor::STRING& path)> getFileType;
    // Reads the EXIF block into the record: false when the file cannot be opened or
    // holds none; qor::ReadError "File Read Failed" for a block cut short.
    std::function<bool(const qor::STRING& path, qor::ExifMetaData& record)> readExifData;
};

// Installs the readers (empty functions: none); returns the ones they replace.
ImageMetadataReaders installImageMetadataReaders(ImageMetadataReaders readers);

// Whether the file is a JPEG or TIFF image whose EXIF block was read into the record:
// false without installed readers, for any other kind of file and when the reader
// finds no block. The readers' failures pass through.
bool readImageExifData(const qor::STRING& path, qor::ExifMetaData& record);
