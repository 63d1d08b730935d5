#pragma once
// The file-type recognizer: what kind of file lies at a path, told from its first 1024
// bytes and its size by a constant table of signatures tried in order, as a small code.
// Nothing is kept between calls and nothing throws: a file that cannot be examined is
// "unknown file format".

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>

#include "Source/Ledra/search/filetype/typed_file.h"
#include "qor/string.h"

// The codes that no signature gives.
namespace FileTypeCode {
constexpr uint8_t unknown = 7; // cannot be examined, or no signature matched
constexpr uint8_t empty = 8;
} // namespace FileTypeCode

// The code of the file at the path (its bytes as the system takes them). binaryFlag
// receives the flag of the signature that matched (1: it looked at the bytes in
// binary mode, 0: in text mode, where CR LF reads as LF); it is left as it is for
// unknown and empty files.
uint8_t getFileType(const char* path, int32_t& binaryFlag);
// The code of a file that the caller opened: its size from the open file (a
// TypedFileStream's status, else the stream's end), its first 1024 bytes as the stream
// delivers them to every signature. The stream is rewound before and after.
// unknown when the size cannot be had.
uint8_t getFileType(std::istream& in);
// The code of a file of fileSize bytes that begins with these bytes (read in binary
// mode; only the first 1024 count, and the byte after them decides whether a CR at the
// end of them starts a CR LF pair).
uint8_t getFileTypeOfData(const unsigned char* data, std::size_t count, int64_t fileSize, int32_t& binaryFlag);

// The recognizer's name for the code; "strange format, update magic!" for codes
// without one of their own.
const char* getFileTypeName(uint8_t code);
// The flag of the first signature of the code; 1 when none has it.
int32_t isBinaryFileType(uint8_t code);

// Classifies the path and opens it for reading in the matching signature's mode; in
// binary mode when none matched. Null when it cannot be opened.
std::unique_ptr<TypedFileStream> openTypedFile(const qor::STRING& path, uint8_t& code);
