#pragma once
// The program's readers of images for the repository: the file-type recognizer tells
// a JPEG or TIFF, the EXIF reader reads its camera data.

#include "Source/Ledra/repository/files/image_metadata.h"

// The recognizer and the EXIF reader as the repository's image readers; the program's
// services install them at start-up.
ImageMetadataReaders ledraImageReaders();
