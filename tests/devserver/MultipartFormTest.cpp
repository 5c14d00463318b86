/*
 * Builds multipart bodies with the boundary "B" and checks what the form reader makes of them.
 * Each body goes through one helper that feeds it in pieces of a given size and returns the
 * reader's parts and refusal, so the same expectations can be repeated for different splits. One
 * test compares every field of a valid form, another runs a table of bodies at and past the
 * limits, and the last checks how the boundary is taken from a Content-Type value.
 */
#include "devserver/MultipartForm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wrenfold::devserver {
namespace {

constexpr FormLimits kLimits{4, 256};

std::string partText(const std::string& headers, const std::string& content) {
    // Ends with the line break that comes before the next boundary, not with a closing one.
    // Callers join parts directly and add "--B--" themselves when the form should be complete.
    return "--B\r\n" + headers + "\r\n\r\n" + content + "\r\n";
}

// Feeds `body` in pieces of `piece` bytes; the reader's parts, or the refusal.
struct Read {
    std::vector<FormPart> parts;
    FormRefusal refusal = FormRefusal::None;
};

Read readIn(const std::string& body, std::size_t piece, FormLimits limits = kLimits) {
    MultipartFormReader reader("B", limits);
    bool ok = true;
    // The last piece may be shorter, because substr clamps its count to what is left. The loop
    // stops at the first feed that answers false, and finish() is then skipped, so the refusal
    // reported is the one feed met.
    for (std::size_t at = 0; at < body.size() && ok; at += piece) {
        ok = reader.feed(std::string_view(body).substr(at, piece));
    }
    if (ok) reader.finish();
    return {reader.parts(), reader.refusal()};
}

TEST(MultipartFormTest, ReadsTheSameFormWhereverItsPiecesBreak) {
    // Covers what could be mistaken for a boundary: "--B" in the middle of a line, and content
    // ending in "\r\n-", which begins like the delimiter after it. The binary content is built
    // with its length of 10, because a plain C string would stop at the zero byte after 6.
    const std::string body =
        "preamble\r\n" + partText("Content-Disposition: form-data; name=\"notes\"", "two\r\nlines --B not a boundary") +
        partText("content-disposition: form-data; name=\"receipt\"; filename=\"a; \\\"b\\\".png\"\r\n"
                 "Content-Type: image/png",
                 std::string("\x89PNG\r\n\0\r\n-", 10)) +
        partText("Content-Disposition: form-data; name=empty", "") + "--B--\r\nepilogue";
    // Runs from one byte at a time up to the whole body in one feed, so a break falls at every
    // offset, including inside boundaries, header names and escaped quotes.
    for (std::size_t piece = 1; piece <= body.size(); ++piece) {
        const Read read = readIn(body, piece);
        ASSERT_EQ(read.refusal, FormRefusal::None) << "pieces of " << piece;
        // Must stop the test on a mismatch, since the lines below index three parts.
        ASSERT_EQ(read.parts.size(), 3U) << "pieces of " << piece;
        EXPECT_EQ(read.parts[0].name, "notes");
        EXPECT_EQ(read.parts[0].content, "two\r\nlines --B not a boundary");
        EXPECT_EQ(read.parts[1].name, "receipt");
        EXPECT_EQ(read.parts[1].filename, "a; \"b\".png");
        EXPECT_EQ(read.parts[1].contentType, "image/png");
        EXPECT_EQ(read.parts[1].content, std::string("\x89PNG\r\n\0\r\n-", 10));
        EXPECT_EQ(read.parts[2].name, "empty");
        EXPECT_EQ(read.parts[2].content, "");
    }
}

TEST(MultipartFormTest, RefusesFormsBeyondTheLimitsOrBroken) {
    const std::string field = partText("Content-Disposition: form-data; name=\"f\"", "x");
    struct Case {
        const char* what;
        std::string body;
        FormRefusal refusal;
    };
    // The fixed header text is 45 bytes: 40 for the disposition line, 2 for its line break and 3
    // for "X: ". So 256 - 45 = 211 filler bytes reach the limit of 256 exactly, and one more
    // passes it; the blank line after the headers is not counted. The unclosed bodies that expect
    // a limit refusal show that the limit is reported ahead of the missing end.
    const Case cases[] = {
        {"four parts", field + field + field + field + "--B--", FormRefusal::None},
        {"five parts", field + field + field + field + field + "--B--", FormRefusal::TooManyParts},
        {"countless parts, never closed",
         [&] {
             std::string many;
             for (int i = 0; i < 10'000; ++i) many += field;
             return many;
         }(),
         FormRefusal::TooManyParts},
        {"headers of 256 bytes",
         partText("Content-Disposition: form-data; name=\"f\"\r\nX: " + std::string(256 - 45, 'h'), "x") + "--B--",
         FormRefusal::None},
        {"headers of 257 bytes",
         partText("Content-Disposition: form-data; name=\"f\"\r\nX: " + std::string(257 - 45, 'h'), "x") + "--B--",
         FormRefusal::PartHeaderTooLarge},
        {"headers that never end", "--B\r\nContent-Disposition: form-data; name=\"f\"\r\nX: " + std::string(5000, 'h'),
         FormRefusal::PartHeaderTooLarge},
        {"no closing boundary", field, FormRefusal::Malformed},
        {"no boundary at all", "just text", FormRefusal::Malformed},
        {"a part without a name", partText("Content-Disposition: form-data", "x") + "--B--", FormRefusal::Malformed},
        {"a part that is no form field", partText("Content-Disposition: attachment; name=\"f\"", "x") + "--B--",
         FormRefusal::Malformed},
        {"a header line without a colon", partText("Content-Disposition: form-data; name=\"f\"\r\nnonsense", "x"),
         FormRefusal::Malformed},
        {"garbage after a boundary", "--B?\r\n", FormRefusal::Malformed},
    };
    for (const Case& c : cases) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, c.body.size()}) {
            EXPECT_EQ(readIn(c.body, piece).refusal, c.refusal) << c.what << ", pieces of " << piece;
        }
    }
}

TEST(MultipartFormTest, FindsTheBoundaryInTheContentType) {
    struct Case {
        const char* type;
        const char* boundary; // null: none
    };
    const Case cases[] = {
        {"multipart/form-data; boundary=abc", "abc"},
        {"Multipart/Form-Data; charset=utf-8; BOUNDARY=\"a b;c\"", "a b;c"},
        {"multipart/form-data; boundary=\"boundary_.oOo._MjQ2Nzk=\"", "boundary_.oOo._MjQ2Nzk="},
        {"multipart/form-data", nullptr},
        {"multipart/form-data; boundary=", nullptr},
        {"multipart/mixed; boundary=abc", nullptr},
        {"application/json; boundary=abc", nullptr},
    };
    for (const Case& c : cases) {
        const auto found = formBoundary(c.type);
        if (c.boundary) {
            // value_or turns a missing boundary into a failed comparison with a readable value,
            // instead of dereferencing an empty optional.
            EXPECT_EQ(found.value_or("(none)"), c.boundary) << c.type;
        } else {
            EXPECT_FALSE(found) << c.type;
        }
    }
    EXPECT_FALSE(formBoundary("multipart/form-data; boundary=" + std::string(71, 'b'))) << "longer than 70";
}

} // namespace
} // namespace wrenfold::devserver
