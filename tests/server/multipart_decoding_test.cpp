/*
 * Tests DecodeMultipart, which reads a multipart/form-data body held in a SpooledBody. It appends
 * a name=value line per part to a NameValueList, and an UploadedFile for file parts with data.
 * Each file points into the body through its source, offset and Size. Decode and the part builders
 * make bodies with the boundary "XyZ", and Content reads a file's bytes back from the body.
 */
#include "server/multipart_decoding.h"

#include <gtest/gtest.h>

#include "server/spooled_body.h"

namespace tavimo {
namespace {

using Lines = std::vector<std::string>;

struct Decoded {
  NameValueList fields;
  std::vector<UploadedFile> files;
};

Decoded Decode(std::string_view content_type, std::string body) {
  Decoded decoded;
  // FromText keeps the body in memory. It is shared because every decoded file keeps it as its
  // source.
  auto spooled = std::make_shared<const SpooledBody>(SpooledBody::FromText(std::move(body)));
  DecodeMultipart(content_type, spooled, decoded.fields, decoded.files);
  return decoded;
}

std::string Content(const UploadedFile& file) { return file.source->Read(file.offset, file.Size); }

// Each part starts with a delimiter line. Its data is followed by a CRLF, which the decoder takes
// as the end of the data rather than part of it.
std::string FieldPart(std::string_view name, std::string_view value) {
  return "--XyZ\r\nContent-Disposition: form-data; name=\"" + std::string(name) + "\"\r\n\r\n" +
         std::string(value) + "\r\n";
}

std::string FilePart(std::string_view name, std::string_view file_name, std::string_view data) {
  return "--XyZ\r\nContent-Disposition: form-data; name=\"" + std::string(name) +
         "\"; filename=\"" + std::string(file_name) + "\"\r\nContent-Type: text/csv\r\n\r\n" +
         std::string(data) + "\r\n";
}

constexpr std::string_view kType = "multipart/form-data; boundary=XyZ";

// Lines come out last part first. A file part adds a line with its file name as value, while the
// data's own CRLF stays in the file, making Size 7.
TEST(MultipartDecodingTest, PartsFromLastToFirst) {
  Decoded d = Decode(kType, FieldPart("a", "1") + FieldPart("b", "two\r\nlines") +
                                FilePart("f", "x.csv", "c1,c2\r\n") + "--XyZ--\r\n");
  EXPECT_EQ(d.fields.Lines(), (Lines{"f=x.csv", "b=two\r\nlines", "a=1"}));
  ASSERT_EQ(d.files.size(), 1u);
  EXPECT_EQ(d.files[0].FieldName, "f");
  EXPECT_EQ(d.files[0].FileName, "x.csv");
  EXPECT_EQ(d.files[0].ContentType, "text/csv");
  EXPECT_EQ(d.files[0].Size, 7u);
  EXPECT_EQ(Content(d.files[0]), "c1,c2\r\n");
}

// Parts f3, f4 and f5 still add their lines but get no file, f5 included, though its data is a
// line end. The two remaining files are also listed last to first.
TEST(MultipartDecodingTest, FilesFromLastToFirstAndEmptyOnesLeftOut) {
  Decoded d = Decode(kType, FilePart("f1", "one.txt", "1") + FilePart("f2", "two.txt", "22") +
                                FilePart("f3", "", "") + FilePart("f4", "empty.txt", "") +
                                FilePart("f5", "crlf.txt", "\r\n") + "--XyZ--");
  EXPECT_EQ(d.fields.Lines(),
            (Lines{"f5=crlf.txt", "f4=empty.txt", "f3=", "f2=two.txt", "f1=one.txt"}));
  ASSERT_EQ(d.files.size(), 2u);
  EXPECT_EQ(d.files[0].FileName, "two.txt");
  EXPECT_EQ(Content(d.files[0]), "22");
  EXPECT_EQ(d.files[1].FileName, "one.txt");
}

// The boundary is everything after the first '=', with quotes dropped. So a parameter before it or
// after it spoils the boundary, and nothing is decoded.
TEST(MultipartDecodingTest, BoundaryAfterTheFirstEqualsSign) {
  std::string body = FieldPart("a", "1") + "--XyZ--";
  EXPECT_EQ(Decode("multipart/form-data; boundary=\"XyZ\"", body).fields.Lines(), Lines{"a=1"});
  EXPECT_EQ(Decode("multipart/form-data;boundary=XyZ", body).fields.Lines(), Lines{"a=1"});
  EXPECT_TRUE(Decode("multipart/form-data; charset=utf-8; boundary=XyZ", body).fields.Empty());
  EXPECT_TRUE(Decode("multipart/form-data; boundary=XyZ; charset=x", body).fields.Empty());
  EXPECT_TRUE(Decode("multipart/form-data", body).fields.Empty());
}

// Without the closing "--XyZ--", even complete parts are dropped.
TEST(MultipartDecodingTest, NothingWithoutTheClosingDelimiter) {
  Decoded d = Decode(kType, FieldPart("a", "1") + FilePart("f", "x", "data") + "--XyZ\r\n");
  EXPECT_TRUE(d.fields.Empty());
  EXPECT_TRUE(d.files.empty());
}

// Parts after the first closing delimiter are ignored.
TEST(MultipartDecodingTest, BodyEndsAtTheFirstClosingDelimiter) {
  Decoded d = Decode(kType, FieldPart("a", "1") + "--XyZ--\r\n" + FieldPart("b", "2") + "--XyZ--");
  EXPECT_EQ(d.fields.Lines(), Lines{"a=1"});
}

// A part with no name, or an empty one, is named DummyFileItem plus its position among all parts,
// counting from zero. The unnamed part is second (1) and the empty-named one third (2).
TEST(MultipartDecodingTest, UnnamedPartsAreCountedFromZero) {
  std::string unnamed = "--XyZ\r\nContent-Type: text/plain\r\n\r\nv\r\n";
  Decoded d = Decode(kType, FieldPart("a", "1") + unnamed + FieldPart("", "e") + "--XyZ--");
  EXPECT_EQ(d.fields.Lines(), (Lines{"DummyFileItem2=e", "DummyFileItem1=v", "a=1"}));
}

TEST(MultipartDecodingTest, PartShapes) {
  struct Case {
    std::string part;
    Lines fields;
  };
  // Each case is wrapped as the only part, so a generated name ends in 0.
  const Case cases[] = {
      // No empty line: all header lines, no data.
      {"Content-Disposition: form-data; name=a\r\nvalue\r\n", {"a="}},
      // No header lines at all.
      {"\r\nvalue\r\n", {"DummyFileItem0=value"}},
      // Data shorter than the line end it should end with.
      {"Content-Disposition: form-data; name=a\r\n\r\nx", {"a="}},
      // Quoted words keep their separators and blanks.
      {"Content-Disposition: form-data; name=\"a; b=c\"\r\n\r\nv\r\n", {"a; b=c=v"}},
      // Keys in any letter case; the last value given wins.
      {"CONTENT-DISPOSITION: form-data; NAME=a; name=b\r\n\r\nv\r\n", {"b=v"}},
      // Blanks outside quotes are dropped.
      {"Content-Disposition : form-data ; name = a b\r\n\r\nv\r\n", {"ab=v"}},
  };
  for (const Case& c : cases) {
    Decoded d = Decode(kType, "--XyZ\r\n" + c.part + "--XyZ--");
    EXPECT_EQ(d.fields.Lines(), c.fields) << c.part;
  }
}

TEST(MultipartDecodingTest, HeaderWords) {
  // Words are split at ':', ';', '=' and blanks, except inside quotes. An empty quoted value still
  // yields an empty word.
  EXPECT_EQ(PartHeaderWords("Content-Disposition: form-data; name=\"a\"; filename=\"b c.txt\""),
            (Lines{"Content-Disposition", "form-data", "name", "a", "filename", "b c.txt"}));
  EXPECT_EQ(PartHeaderWords("filename=\"\""), (Lines{"filename", ""}));
  EXPECT_EQ(PartHeaderWords("a=\"x:y;z=w\""), (Lines{"a", "x:y;z=w"}));
}

TEST(MultipartDecodingTest, LargeSpooledBodyKeepsFilesInPlace) {
  // The body is over three times the memory limit. The '-' checks that a lone delimiter character
  // inside the data does not end the part.
  std::string content(3 * SpooledBody::kMemoryLimit + 17, 'z');
  content[1000] = '-';  // a stray delimiter piece inside the data
  std::string body = FieldPart("a", "1") + FilePart("big", "big.bin", content) + "--XyZ--\r\n";
  // Built from a length rather than text, the body goes to a file, as the next assertion checks.
  auto spooled = std::make_shared<SpooledBody>(body.size());
  ASSERT_FALSE(spooled->InMemory());
  for (size_t i = 0; i < body.size(); i += 4096) spooled->Append(body.substr(i, 4096));
  Decoded d;
  DecodeMultipart(kType, spooled, d.fields, d.files);
  EXPECT_EQ(d.fields.Lines(), (Lines{"big=big.bin", "a=1"}));
  ASSERT_EQ(d.files.size(), 1u);
  EXPECT_EQ(d.files[0].Size, content.size());
  EXPECT_EQ(Content(d.files[0]), content);
}

}  // namespace
}  // namespace tavimo
