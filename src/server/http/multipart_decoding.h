// Decoding of "multipart/form-data" bodies into form fields and uploaded
// files while the body arrives. Only part headers and plain field values are
// held in memory, and those within a limit; the content of a file part goes
// straight to a file of its own (SpooledBody) in the folder that uploads are
// received in, and only the last such file is kept.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/name_value_list.h"
#include "server/http/form_decoding.h"
#include "server/http/http_request.h"
#include "server/http/spooled_body.h"

namespace tavimo {

// Part headers beyond this many bytes are not looked at; a part without an
// empty line within them has no data.
constexpr size_t kMaxPartHeadBytes = 64 * 1024;

// The boundary is the text of the content type after its first "=" (quotes
// around it dropped). The body is cut before the first closing delimiter
// ("--" boundary "--"); its first characters, as many as "--" boundary CR LF
// has, are dropped, and the rest is split into parts at every "--" boundary
// CR LF. A part is its header lines up to the first empty line, then its
// data without the last two characters.
class MultipartReceiver {
 public:
  // `text_limit`: the bytes that the parts may make the receiver hold in
  // memory together: every byte of their headers, kept or not, the data of
  // parts without a file name, and what each part costs besides.
  MultipartReceiver(std::string_view content_type, std::string spool_folder, uint64_t text_limit);

  // Takes the next bytes of the body. Raises Failure (kind "HttpError") as
  // soon as the parts hold more than the text limit.
  void Append(std::string_view bytes);
  // Adds to `fields` one line per part, the parts taken from the last one in
  // the body to the first, and to `files` the last part in the body that
  // carries a file (data neither empty nor exactly CR LF), if any. A body
  // without the closing delimiter, or a content type without "=", adds
  // nothing.
  void Finish(NameValueList& fields, std::vector<UploadedFile>& files);

  // What a part costs in memory besides its text: its line's place in the
  // receiver's list and in the fields it goes to, the header of the line's
  // own block, and its name when it has none ("DummyFileItem" and a number).
  static constexpr uint64_t kHeldBytesPerPart = 128;

 private:
  struct Part {
    std::string head;  // header bytes until the empty line is found
    bool head_done = false;
    bool in_data = false;
    std::string name, file_name, content_type;
    // name "=" file name, followed for a part without a file name by its
    // data as it arrives; the part's field line once the part ends.
    std::string line;
    // Data of a part with a file name, until it is known to carry one: the
    // file is made only then, so a part that carries nothing never takes
    // the place of the file before it.
    std::shared_ptr<SpooledBody> file;
    std::string tail;        // the first data bytes, then the last two, held back
    uint64_t data_size = 0;  // data bytes received, tail included
  };

  // Finds the delimiters in the window and hands the bytes between them to
  // the parts; `at_end`: no more bytes come.
  void Scan(bool at_end);
  // Absolute position of `pattern` in the window at or after `from`.
  uint64_t FindFrom(const std::string& pattern, uint64_t from) const;
  // Gives the bytes of the window up to the absolute position `end` to the
  // current part.
  void GiveUpTo(uint64_t end);
  void Hold(uint64_t safe);
  void AddToPart(std::string_view bytes);
  void AddToHead(std::string_view bytes);
  void EndHead(size_t length, bool has_data);
  void AddData(std::string_view bytes);
  void AddFileData(std::string_view bytes);
  // Drops the file of an earlier part and starts the current part's.
  void StartFile();
  void EndPart();
  void KeepFile(Part& part, uint64_t size);

  bool enabled_;
  std::string separator_;  // "--" boundary CR LF
  std::string close_;      // "--" boundary "--"
  std::string spool_folder_;
  FormTextCount text_;

  std::string window_;           // received bytes not yet done with
  uint64_t window_start_ = 0;    // absolute position of window_[0]
  uint64_t close_scan_ = 0;      // no closing delimiter begins before this
  uint64_t separator_scan_ = 0;  // no separator that counts begins before this
  uint64_t given_ = 0;           // bytes before this went to a part or were dropped
  uint64_t part_start_ = 0;
  bool closed_ = false;
  Part current_;
  std::vector<std::string> lines_;  // the field lines of the parts that ended
  // The last part so far that carries a file; the only file the receiver
  // holds open.
  std::optional<UploadedFile> file_;
};

// The whole body at once through a MultipartReceiver receiving files in the
// temporary folder, without a text limit (tests, fuzzing).
void DecodeMultipart(std::string_view content_type, std::string_view body, NameValueList& fields,
                     std::vector<UploadedFile>& files);

// The words of one part header line: split at ":", ";" and "=" outside
// double quotation marks, blanks outside them dropped, the marks removed.
std::vector<std::string> PartHeaderWords(std::string_view line);

}  // namespace tavimo
