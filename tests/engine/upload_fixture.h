// An uploaded file held in memory, as the HTTP service would hand it over.
#pragma once

#include <memory>
#include <string>

#include "server/http/http_request.h"
#include "server/http/spooled_body.h"

namespace tavimo::testing {

inline UploadedFile Upload(std::string file_name, std::string bytes,
                           std::string field_name = "ファイル") {
  UploadedFile file;
  file.FieldName = std::move(field_name);
  file.FileName = std::move(file_name);
  file.Size = bytes.size();
  file.source = std::make_shared<const SpooledBody>(SpooledBody::FromText(std::move(bytes)));
  return file;
}

}  // namespace tavimo::testing
