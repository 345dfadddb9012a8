#include "server/http/multipart_decoding.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/stat.h>

#include "platform/failure.h"
#include "server/http/spooled_body.h"
#include "support/test_server.h"

namespace tavimo {
namespace {

using Lines = std::vector<std::string>;

// The allocator's own counts; a sanitizer's allocator keeps none of them.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPlainAllocator = false;
#else
constexpr bool kPlainAllocator = true;
#endif

// Bytes of memory that the allocator has handed out and not got back.
size_t MemoryInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

struct Decoded {
  NameValueList fields;
  std::vector<UploadedFile> files;
};

std::string Content(const UploadedFile& file) { return file.ReadAll(); }

Decoded DecodeInPieces(std::string_view content_type, std::string_view body, size_t piece) {
  Decoded decoded;
  MultipartReceiver receiver(content_type, TemporaryFolder(), UINT64_MAX);
  for (size_t at = 0; at < body.size(); at += piece) receiver.Append(body.substr(at, piece));
  receiver.Finish(decoded.fields, decoded.files);
  return decoded;
}

// The body as it arrives in one piece; whatever pieces it arrives in, the
// same fields and files come out.
Decoded Decode(std::string_view content_type, const std::string& body) {
  Decoded whole;
  DecodeMultipart(content_type, body, whole.fields, whole.files);
  for (size_t piece : {1, 2, 3, 5, 8}) {
    Decoded pieces = DecodeInPieces(content_type, body, piece);
    EXPECT_EQ(pieces.fields.Lines(), whole.fields.Lines()) << "pieces of " << piece;
    EXPECT_EQ(pieces.files.size(), whole.files.size()) << "pieces of " << piece;
    for (size_t i = 0; i < std::min(pieces.files.size(), whole.files.size()); ++i) {
      EXPECT_EQ(Content(pieces.files[i]), Content(whole.files[i]));
    }
  }
  return whole;
}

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

// Only the last file part that carries a file is kept; one whose data is
// empty or exactly CR LF leaves the one before it in place.
TEST(MultipartDecodingTest, TheLastFileIsKeptAndEmptyOnesLeftOut) {
  Decoded d = Decode(kType, FilePart("f1", "one.txt", "1") + FilePart("f2", "two.txt", "22") +
                                FilePart("f3", "", "") + FilePart("f4", "empty.txt", "") +
                                FilePart("f5", "crlf.txt", "\r\n") + "--XyZ--");
  EXPECT_EQ(d.fields.Lines(),
            (Lines{"f5=crlf.txt", "f4=empty.txt", "f3=", "f2=two.txt", "f1=one.txt"}));
  ASSERT_EQ(d.files.size(), 1u);
  EXPECT_EQ(d.files[0].FieldName, "f2");
  EXPECT_EQ(d.files[0].FileName, "two.txt");
  EXPECT_EQ(Content(d.files[0]), "22");
  for (std::string_view data : {"x", "\r", "\r\n\r", "abcdef"}) {
    Decoded later =
        Decode(kType, FilePart("f1", "one.txt", "1") + FilePart("f2", "two.txt", data) + "--XyZ--");
    ASSERT_EQ(later.files.size(), 1u) << data;
    EXPECT_EQ(later.files[0].FileName, "two.txt");
    EXPECT_EQ(Content(later.files[0]), data);
  }
}

TEST(MultipartDecodingTest, BoundaryAfterTheFirstEqualsSign) {
  std::string body = FieldPart("a", "1") + "--XyZ--";
  EXPECT_EQ(Decode("multipart/form-data; boundary=\"XyZ\"", body).fields.Lines(), Lines{"a=1"});
  EXPECT_EQ(Decode("multipart/form-data;boundary=XyZ", body).fields.Lines(), Lines{"a=1"});
  EXPECT_TRUE(Decode("multipart/form-data; charset=utf-8; boundary=XyZ", body).fields.Empty());
  EXPECT_TRUE(Decode("multipart/form-data; boundary=XyZ; charset=x", body).fields.Empty());
  EXPECT_TRUE(Decode("multipart/form-data", body).fields.Empty());
}

TEST(MultipartDecodingTest, NothingWithoutTheClosingDelimiter) {
  Decoded d = Decode(kType, FieldPart("a", "1") + FilePart("f", "x", "data") + "--XyZ\r\n");
  EXPECT_TRUE(d.fields.Empty());
  EXPECT_TRUE(d.files.empty());
}

TEST(MultipartDecodingTest, BodyEndsAtTheFirstClosingDelimiter) {
  Decoded d = Decode(kType, FieldPart("a", "1") + "--XyZ--\r\n" + FieldPart("b", "2") + "--XyZ--");
  EXPECT_EQ(d.fields.Lines(), Lines{"a=1"});
}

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
  EXPECT_EQ(PartHeaderWords("Content-Disposition: form-data; name=\"a\"; filename=\"b c.txt\""),
            (Lines{"Content-Disposition", "form-data", "name", "a", "filename", "b c.txt"}));
  EXPECT_EQ(PartHeaderWords("filename=\"\""), (Lines{"filename", ""}));
  EXPECT_EQ(PartHeaderWords("a=\"x:y;z=w\""), (Lines{"a", "x:y;z=w"}));
}

TEST(MultipartDecodingTest, DelimitersThatOverlapOrStraddlePieces) {
  // A boundary whose delimiters overlap themselves: the first closing
  // delimiter ends the body, wherever the dashes begin.
  const std::string type = "multipart/form-data; boundary=-";
  EXPECT_EQ(Decode(type, "---\r\n\r\nv\r\n---\r\n\r\nw\r\n-----").fields.Lines(),
            (Lines{"DummyFileItem1=w", "DummyFileItem0=v"}));
  EXPECT_EQ(Decode(type, "---\r\n\r\nv\r\n------").fields.Lines(), Lines{"DummyFileItem0=v"});
  EXPECT_TRUE(Decode(type, "-----\r\n\r\nv\r\n-----").fields.Empty());
  // Delimiter pieces inside values are data.
  EXPECT_EQ(Decode(kType, FieldPart("a", "--XyZ-\r--XyZ\r") + "--XyZ--").fields.Lines(),
            Lines{"a=--XyZ-\r--XyZ\r"});
}

TEST(MultipartDecodingTest, LargeFileGoesToItsOwnFileInTheSpoolFolder) {
  testing::TempFolder folder;
  std::string content(3 << 20, 'z');
  content[1000] = '-';  // a stray delimiter piece inside the data
  std::string body = FieldPart("a", "1") + FilePart("big", "big.bin", content) + "--XyZ--\r\n";
  MultipartReceiver receiver(kType, folder.path(), 1024);
  for (size_t i = 0; i < body.size(); i += 4096) receiver.Append(body.substr(i, 4096));
  Decoded d;
  receiver.Finish(d.fields, d.files);
  EXPECT_EQ(d.fields.Lines(), (Lines{"big=big.bin", "a=1"}));
  ASSERT_EQ(d.files.size(), 1u);
  EXPECT_EQ(d.files[0].Size, content.size());
  EXPECT_EQ(Content(d.files[0]), content);
  ASSERT_FALSE(d.files[0].source->InMemory());
  struct stat in_folder, spool;
  ASSERT_EQ(stat(folder.path().c_str(), &in_folder), 0);
  ASSERT_EQ(fstat(d.files[0].source->File(), &spool), 0);
  EXPECT_EQ(spool.st_dev, in_folder.st_dev);
  EXPECT_EQ(spool.st_nlink, 0u);  // no name left behind
}

// A part that has ended keeps only its field line: nothing of its header
// bytes stays in memory, however many parts come.
TEST(MultipartDecodingTest, EndedPartsLetGoOfTheirHeads) {
  if (!kPlainAllocator) GTEST_SKIP() << "the sanitizer replaces the allocator";
  const std::string part = "--XyZ\r\nX-Pad: " + std::string(60000, 'h') + "\r\n\r\nv\r\n";
  MultipartReceiver receiver(kType, TemporaryFolder(), UINT64_MAX);
  receiver.Append(part + part);
  const size_t before = MemoryInUse();
  for (int i = 0; i < 200; ++i) receiver.Append(part);
  EXPECT_LT(MemoryInUse(), before + (size_t{1} << 20));
}

TEST(MultipartDecodingTest, FormTextOverTheLimitIsRefusedWhileItArrives) {
  const std::string head = "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n";
  MultipartReceiver receiver(kType, TemporaryFolder(), 1000);
  receiver.Append(head);
  receiver.Append(std::string(900, 'v'));
  try {
    receiver.Append(std::string(200, 'v'));
    FAIL() << "no refusal";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), "HttpError");
    EXPECT_EQ(std::string(failure.what()), "Multipart form text larger than 1000 bytes");
  }
  // File parts are not counted; text of several parts is.
  MultipartReceiver files(kType, TemporaryFolder(), 1000);
  files.Append(FilePart("f", "a.bin", std::string(5000, 'x')) + FieldPart("b", "1") + "--XyZ--");
  Decoded d;
  files.Finish(d.fields, d.files);
  EXPECT_EQ(d.fields.Lines(), (Lines{"b=1", "f=a.bin"}));
  MultipartReceiver many(kType, TemporaryFolder(), 1000);
  EXPECT_THROW(for (int i = 0; i < 20; ++i)
                   many.Append(FieldPart("f" + std::to_string(i), std::string(60, 'v'))),
               Failure);
  // Parts without name, head or data are held too: a body of nothing but
  // delimiters reaches the limit.
  MultipartReceiver empty(kType, TemporaryFolder(), 1000);
  EXPECT_THROW(for (int i = 0; i < 1000; ++i) empty.Append("--XyZ\r\n"), Failure);
}

// Header bytes of parts are form text though no field keeps them: those
// read up to the empty line, and those of a head without one, dropped past
// kMaxPartHeadBytes. Here they alone pass the limit (the part's own cost
// and its empty value stay far below it), and the refusal comes while they
// arrive, before the body ends.
TEST(MultipartDecodingTest, PartHeaderBytesCountAgainstTheTextLimit) {
  const std::string pad = "X-Pad: " + std::string(2 * kMaxPartHeadBytes, 'h') + "\r\n";
  struct Case {
    const char* what;
    std::string body;
    uint64_t limit;
  };
  const Case cases[] = {
      {"kept up to the empty line", "--XyZ\r\nX-Pad: " + std::string(2000, 'h') + "\r\n\r\n\r\n",
       1000},
      {"dropped without an empty line", "--XyZ\r\nContent-Disposition: form-data\r\n" + pad,
       kMaxPartHeadBytes + 16 * 1024},
  };
  for (const Case& c : cases) {
    MultipartReceiver receiver(kType, TemporaryFolder(), c.limit);
    EXPECT_EQ(testing::FailureMessage([&] {
                for (size_t at = 0; at < c.body.size(); at += 4096) {
                  receiver.Append(std::string_view(c.body).substr(at, 4096));
                }
              }),
              "Multipart form text larger than " + std::to_string(c.limit) + " bytes")
        << c.what;
  }
}

}  // namespace
}  // namespace tavimo
