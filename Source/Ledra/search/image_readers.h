#pragma once
// The program's readers of images for the repository: the file-type recognizer tells
// a JPEG or TIFF, the EXIF reader reads its camera data. One call installs both.

// Installs the recognizer and the EXIF reader as the repository's image readers.
void installLedraImageReaders();
