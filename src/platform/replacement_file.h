// A file that takes the place of another only once it is complete. Its bytes
// go to a file without a name (or, where the file system has no such files,
// a temporary name) in the folder of the final path, and a rename puts it in
// place: until then the old file is untouched, and a failure, or the end of
// the process, leaves no temporary file behind. The rename replaces the
// final name itself: a symbolic link there is replaced, never written
// through. What may not be written stays as it is: a file that an open for
// writing would refuse (a link judged by the file it leads to) is refused.
#pragma once

#include <string>

#include "platform/descriptor.h"

namespace tavimo {

class ReplacementFile {
 public:
  // Prepares the file that will become `path`. Raises "Unable to create file
  // "<path>": <reason>" when nothing can be created in its folder, or when
  // `path` names a folder or a file that this process may not write (the
  // reason an open of it for writing would give): write protection holds
  // although the rename needs only a writable folder.
  explicit ReplacementFile(std::string path);
  // Removes the file unless Commit has put it in place.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Where the new content is written.
  int fd() const { return file_.get(); }

  // Gives the file the read, write and execute bits of the regular file it
  // replaces (never a set-id or sticky bit), or read and write for everybody
  // less the umask when there is none, and puts it in place. Raises "Unable
  // to write file "<path>": <reason>" when the written bytes cannot be kept,
  // and "Unable to create file ..." when the file cannot take the final
  // name; the old file is then untouched.
  void Commit();

  // Puts the file without a name `fd` (see CreateUnnamedFile) in place of
  // `path` as Commit does, without copying it. Returns false, with nothing
  // changed, when the file cannot be linked there (another file system, a
  // file that has a name, no support); raises like the constructor and
  // Commit otherwise.
  static bool LinkInPlace(int fd, const std::string& path);

 private:
  std::string path_;
  std::string temporary_name_;  // empty while the file has no name
  Descriptor file_;
  bool committed_ = false;
};

// A new file without a name in `folder`, open for reading and writing, which
// disappears with its last descriptor unless it is linked; a temporary name
// removed at once where the file system has no such files. -1 with errno
// set when neither can be made.
int CreateUnnamedFile(const std::string& folder);

}  // namespace tavimo
