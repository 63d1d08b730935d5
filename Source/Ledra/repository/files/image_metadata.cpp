/*
 * Reads EXIF data through two installed functions; the first one's answer decides whether the
 * second is called at all.
 */
#include "Source/Ledra/repository/files/image_metadata.h"

#include <utility>

#include "Source/Ledra/repository/repository_services.h"

ImageMetadataReaders installImageMetadataReaders(ImageMetadataReaders readers)
{
    return services::imageMetadataReaders().install(std::move(readers));
}

bool readImageExifData(const qor::STRING& path, qor::ExifMetaData& record)
{
    // A copy, called outside the lock: a reader may run long.
    const ImageMetadataReaders readers = services::imageMetadataReaders().get();
    // Both are needed: calling an empty std::function throws std::bad_function_call, so a single
    // installed reader counts as none.
    if (!readers.getFileType || !readers.readExifData)
        return false;
    const int type = readers.getFileType(path);
    if (type != ImageFileType::jpeg && type != ImageFileType::tiffMotorola && type != ImageFileType::tiffIntel)
        return false;
    return readers.readExifData(path, record);
}
