// Storing an uploaded file under the folder "images": the sub-folder comes
// from the form field "パス", the name from the client's file name or from
// the field that "ファイル名変更" names, and a file named "削除" deletes its
// target instead. Paths that would leave "images" are refused.
#pragma once

#include <string>
#include <string_view>

#include "platform/name_value_list.h"
#include "server/http/http_request.h"

namespace tavimo {

struct UploadTarget {
  std::string UploadPath;      // folder + "images/" + "パス" (+ "/" when given)
  std::string UploadFileName;  // the stored file's name
  bool remove = false;         // the client's file is named "削除": delete, don't store
};

// A "パス" or file name that would leave the folder: it begins with "/", has
// ".." as a path component (the whole text or a part between "/"), or holds a
// NUL character (the system would cut the path there).
bool LeavesFolder(std::string_view path);

// Where the upload of `client_file_name` goes, `folder` being the program's
// folder (ending with "/"). The name is the client's last path component,
// or, when "ファイル名変更" names a non-empty field, that field's value plus
// the client name's extension in small letters. Raises Failure when "パス" or
// the name would leave the folder, or when the client's file name, "パス" or
// the name holds a control character (HoldsControlCharacter).
UploadTarget PlanUpload(const std::string& folder, const NameValueList& fields,
                        const std::string& client_file_name);

// Stores `file` (or deletes its target) as PlanUpload decides. Folders are
// never created. Raises PlanUpload's refusal before touching anything, and
// the file system's failure naming the path when the file cannot be created
// or written, the old file then untouched (UploadedFile::StoreAs); an
// existing file that this process may not write cannot be created. A missing
// target of a delete is no failure.
void StoreUpload(const std::string& folder, const NameValueList& fields, const UploadedFile& file);

}  // namespace tavimo
