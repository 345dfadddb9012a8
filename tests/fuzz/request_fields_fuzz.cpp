// Turning a request target, a content type and a body into the fields and
// uploaded files that handlers see: query and form decoding, and multipart
// framing. Bodies are decoded twice, held in memory and spooled to a
// temporary file as large uploads are, and both readings must agree.
#include <memory>

#include "fuzz/fuzz_input.h"
#include "server/form_decoding.h"
#include "server/multipart_decoding.h"
#include "server/request_fields.h"

using tavimo::fuzzing::Pieces;
using tavimo::fuzzing::Require;

namespace {

std::shared_ptr<const tavimo::SpooledBody> SpooledToFile(const std::string& bytes) {
  auto body = std::make_shared<tavimo::SpooledBody>(tavimo::SpooledBody::kMemoryLimit + 1);
  body->Append(bytes);
  return body;
}

void CheckFiles(const std::vector<tavimo::UploadedFile>& files, uint64_t body_size) {
  for (const tavimo::UploadedFile& file : files) {
    Require(file.Size > 0 && file.offset + file.Size <= body_size, "file inside the body");
    Require(file.ReadAll().size() == file.Size, "file content of its size");
  }
}

void CheckMultipartAgrees(const std::string& content_type, const std::string& body) {
  tavimo::NameValueList memory_fields, file_fields;
  std::vector<tavimo::UploadedFile> memory_files, file_files;
  auto in_memory = std::make_shared<const tavimo::SpooledBody>(tavimo::SpooledBody::FromText(body));
  tavimo::DecodeMultipart(content_type, in_memory, memory_fields, memory_files);
  tavimo::DecodeMultipart(content_type, SpooledToFile(body), file_fields, file_files);
  Require(memory_fields.Lines() == file_fields.Lines(), "same fields from memory and file");
  Require(memory_files.size() == file_files.size(), "same files from memory and file");
  for (size_t i = 0; i < memory_files.size(); ++i) {
    Require(memory_files[i].ReadAll() == file_files[i].ReadAll(), "same file content");
  }
  CheckFiles(memory_files, body.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces = Pieces(data, size, 3);
  const std::string& url = pieces[0];
  const std::string& content_type = pieces[1];
  const std::string& body = pieces[2];

  tavimo::RequestHead head;
  head.Method = "POST";
  head.URL = url;
  head.Headers = {{"Content-Type", content_type}};
  head.BodyLength = body.size();
  auto spooled = std::make_shared<const tavimo::SpooledBody>(tavimo::SpooledBody::FromText(body));
  tavimo::Request request = tavimo::BuildRequest(head, spooled, "127.0.0.1");

  size_t question = url.find('?');
  Require(request.Path == url.substr(0, question), "path is the target up to \"?\"");
  Require(question != std::string::npos || request.QueryText.empty(), "no query without \"?\"");
  Require(request.QueryFields.Count() <= request.QueryText.size() / 2 + 1, "one field a piece");
  CheckFiles(request.Files, body.size());
  Require(request.Files.size() <= request.ContentFields.Count(), "every file has its field");

  Require(tavimo::FormDecode(body).size() <= body.size(), "decoding never grows a piece");
  CheckMultipartAgrees(content_type, body);
  return 0;
}
