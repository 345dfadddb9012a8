/*
 * UploadPage clears the latest definition so that a failure's error page shows nothing of an
 * earlier request, refuses a cross-origin body, and checks the credentials. It then either returns
 * the form or stores the first uploaded file under images and streams it back. CheckedStoredName
 * turns the client's file name into the stored one before anything is written.
 */
#include "server/pages/upload_page.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "server/access/basic_auth.h"
#include "server/http/origin_check.h"
#include "server/http/page_head.h"
#include "server/process_state.h"

namespace tavimo {
namespace {

// A multipart form, so the chosen file arrives in Request::Files; the target is escaped before it
// goes into the attribute.
std::vector<std::string> FormPage(const std::string& target) {
  std::vector<std::string> page = PageHead("Example");
  page.insert(page.end(),
              {"<form id=\"form\" action=\"" + EscapeHtml(target) +
                   "\" method=\"POST\" enctype=\"multipart/form-data\">",
               "<label for=\"name\">Drag n drop or click to add file:</label>",
               "<input type=\"file\" name=\"input\" />", "<input type=\"submit\" value=\"Send\" />",
               "</form>", "  </body>", "</html>"});
  return page;
}

// The stored name stays inside "images": the last component only, and never
// a name that means the folder itself or its parent, or holds a control
// character.
std::string CheckedStoredName(const UploadedFile& file) {
  // The whole client name is checked, before it is cut to its last component.
  if (HoldsControlCharacter(file.FileName)) {
    throw Failure("Refused to store the uploaded file: its name holds a control character.");
  }
  std::string name(StoredFileName(file.FileName));
  // Example: "a/.." reduces to ".." and "dir/" to the empty text, and both are refused.
  if (name.empty() || name == "." || name == "..") {
    throw Failure("Refused to store the uploaded file \"" + file.FileName +
                  "\": its name gives no file name in the folder \"images\".");
  }
  return name;
}

// Makes the stored file, read from disk, the body of a download.
void SendStoredFile(Response& response, const std::string& path, const std::string& name) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) FailOpen(path);
  struct stat info;
  if (fstat(fd, &info) != 0) {
    // close may change errno, so the fstat error is put back before FailOpen runs.
    int saved = errno;
    close(fd);
    errno = saved;
    FailOpen(path);
  }
  response.SetContentStream(fd, info.st_size);
  response.ContentType = "application/octet-stream";
  response.SetCustomHeader("Content-Disposition", "attachment; filename=" + name);
  response.SendContent();
}

}  // namespace

std::string_view StoredFileName(std::string_view client_name) {
  // The result views the characters of client_name, so it is valid only while they are:
  // "a/b/c.txt" gives "c.txt".
  size_t slash = client_name.rfind('/');
  return slash == std::string_view::npos ? client_name : client_name.substr(slash + 1);
}

void UploadPage(Request& ARequest, Response& AResponse, const PhraseCommandRunner& run) {
  ForgetLatestDefinition();
  if (AnnouncesBody(ARequest) && RefuseCrossOrigin(ARequest, AResponse)) return;
  if (BasicAuthorization(ARequest.Authorization(), run) == "null") {
    BasicAuthorizationView(AResponse);
    return;
  }
  if (ARequest.Files.empty()) {
    AResponse.SetLines(FormPage(ARequest.URL));
    return;
  }
  const UploadedFile& file = ARequest.Files.front();
  std::string name = CheckedStoredName(file);
  std::string path = Folder + "images/" + name;
  file.StoreAs(path);
  SendStoredFile(AResponse, path, name);
}

void Upload(Request& ARequest, Response& AResponse) { UploadPage(ARequest, AResponse, RunProgram); }

}  // namespace tavimo
