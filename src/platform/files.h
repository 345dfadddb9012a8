// Files on exact paths, with no command line. Every descriptor opened here is
// close-on-exec. Failures that callers report are raised through the two
// errno helpers, so the messages have one form everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavimo {

// "Unable to open file "<path>": <system reason>" from the current errno.
[[noreturn]] void FailOpen(const std::string& path);
// "Unable to create file "<path>": <system reason>" from the current errno.
[[noreturn]] void FailCreate(const std::string& path);
// "Unable to write file "<path>": <system reason>" from the current errno.
[[noreturn]] void FailWrite(const std::string& path);

// A regular file (or a link to one); folders do not count.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Size in bytes of an existing file, else -1.
int64_t FileSize(const std::string& path);

// Whole file as bytes; raises FailOpen when it cannot be opened or read.
std::string ReadFile(const std::string& path);
// Raises as ReadFile when the file cannot be opened or its first byte read
// (a folder, say), without reading the rest.
void CheckReadable(const std::string& path);
// Creates or empties the file (mode 0666 less the umask) and writes the bytes;
// raises FailCreate, or a write failure naming the path.
void WriteFile(const std::string& path, const std::string& bytes);

// Copies the bytes of `from` to a new file `to`, whose permission bits are
// those of `from` less the umask. Returns false on any failure; the target
// may then be incomplete.
bool CopyFile(const std::string& from, const std::string& to);
// rename(2); a file already named `to` is replaced. Returns false on failure.
bool RenameFile(const std::string& from, const std::string& to);
bool DeleteFile(const std::string& path);

// A name holding a character below U+0020 or U+007F, which no name of a
// stored file may hold (it would end a header or log line early).
bool HoldsControlCharacter(std::string_view name);

// Full path of the running executable with every link resolved.
std::string ExecutablePath();

}  // namespace tavimo
