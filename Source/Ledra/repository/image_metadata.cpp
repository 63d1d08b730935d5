/*
 * Reads the EXIF data of JPEG and TIFF images through functions installed at run time. A mutex
 * guards the installed set, and a read works on its own copy, so a set exchanged meanwhile counts
 * from the next call on.
 */
#include "Source/Ledra/repository/image_metadata.h"

#include <mutex>
#include <utility>

namespace {

std::mutex readersLock;
ImageMetadataReaders installed;

// A copy to call outside the lock: a reader may run long.
ImageMetadataReaders currentReaders()
{
    const std::lock_guard<std::mutex> guard(readersLock);
    return installed;
}

} // namespace

ImageMetadataReaders installImageMetadataReaders(ImageMetadataReaders readers)
{
    const std::lock_guard<std::mutex> guard(readersLock);
    return std::exchange(installed, std::move(readers));
}

bool readImageExifData(const qor::STRING& path, qor::ExifMetaData& record)
{
    const ImageMetadataReaders readers = currentReaders();
    // Until both functions are installed the answer is false and record stays untouched.
    if (!readers.getFileType || !readers.readExifData)
        return false;
    const int type = readers.getFileType(path);
    if (type != ImageFileType::jpeg && type != ImageFileType::tiffMotorola && type != ImageFileType::tiffIntel)
        return false;
    return readers.readExifData(path, record);
}
