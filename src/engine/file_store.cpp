/*
 * Decides where an uploaded file goes and stores it there. PlanUpload builds the folder under
 * "images" from "パス" and takes the name from the client's last path component, or from the field
 * that "ファイル名変更" names. It refuses control characters and any path that LeavesFolder rejects. A
 * client name whose stem is "削除" turns the store into a delete. StoreUpload runs PlanUpload first,
 * so a refusal comes before any file is touched.
 */
#include "engine/file_store.h"

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"

namespace tavimo {
namespace {

constexpr std::string_view kDeleteName = "削除";

// The text from the last "." to the end, the "." included; empty without ".".
std::string_view Extension(std::string_view name) {
  // The last dot is used, so "photo.tar.GZ" gives ".GZ", which PlanUpload lowers to ".gz".
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// The text before the last ".", the whole name without ".".
std::string_view Stem(std::string_view name) { return name.substr(0, name.rfind('.')); }

std::string_view LastComponent(std::string_view name) {
  size_t slash = name.rfind('/');
  // Only "/" separates components, so "a/b/c.png" gives "c.png".
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

void RefuseLeaving(std::string_view text) {
  if (LeavesFolder(text)) {
    throw Failure("Path outside the folder images refused: \"" + std::string(text) + "\"");
  }
}

void RefuseControlCharacter(std::string_view what, std::string_view text) {
  if (HoldsControlCharacter(text)) {
    throw Failure("Refused to store the uploaded file: its " + std::string(what) +
                  " holds a control character");
  }
}

}  // namespace

bool LeavesFolder(std::string_view path) {
  if (path.starts_with('/') || path.find('\0') != std::string_view::npos) return true;
  // The "<=" also checks the empty component after a trailing "/". For "x/../y" the components are
  // "x", ".." and "y", so the result is true. "..a" is a component of its own and passes.
  for (size_t start = 0; start <= path.size();) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (path.substr(start, slash - start) == "..") return true;
    start = slash + 1;
  }
  return false;
}

UploadTarget PlanUpload(const std::string& folder, const NameValueList& fields,
                        const std::string& client_file_name) {
  std::string sub_folder = fields.Value("パス");
  UploadTarget target;
  target.UploadPath = folder + "images/" + sub_folder + (sub_folder.empty() ? "" : "/");
  target.UploadFileName = std::string(LastComponent(client_file_name));
  std::string rename_field = fields.Value("ファイル名変更");
  // The rename field only names another field; its value is the new stem. Both being empty keeps
  // the client's name.
  std::string new_name = rename_field.empty() ? std::string() : fields.Value(rename_field);
  if (!new_name.empty()) {
    target.UploadFileName = new_name + AsciiLower(Extension(client_file_name));
  }
  // All checks run on the final texts before the stored name is used anywhere.
  RefuseControlCharacter("file name", client_file_name);
  RefuseControlCharacter("folder", sub_folder);
  RefuseControlCharacter("new name", target.UploadFileName);
  RefuseLeaving(sub_folder);
  RefuseLeaving(target.UploadFileName);
  // The whole client name before its last dot is compared, so "削除.png" deletes but "dir/削除.png"
  // stores.
  target.remove = Stem(client_file_name) == kDeleteName;
  return target;
}

void StoreUpload(const std::string& folder, const NameValueList& fields, const UploadedFile& file) {
  UploadTarget target = PlanUpload(folder, fields, file.FileName);
  std::string path = target.UploadPath + target.UploadFileName;
  if (!target.remove) {
    file.StoreAs(path);
  } else if (FileExists(path)) {
    DeleteFile(path);
  }
}

}  // namespace tavimo
