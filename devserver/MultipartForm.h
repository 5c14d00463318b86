#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wrenfold::devserver {

struct FormPart {
    std::string name;
    std::string filename;
    std::string contentType;
    std::string content;
};

struct FormLimits {
    std::size_t maxParts = 0;
    std::size_t maxPartHeaderBytes = 0; // a part's header block, up to the empty line
};

enum class FormRefusal { None, Malformed, TooManyParts, PartHeaderTooLarge };

// The boundary named by a multipart/form-data content type, quoted or not; nothing when the
// type names none or an unusable one.
[[nodiscard]] std::optional<std::string> formBoundary(std::string_view contentType);

// Reads a multipart/form-data body piece by piece as it arrives. Counts parts and the size of
// each part's headers as it goes, so that a form beyond the limits is refused at the first part
// too many, without the rest being parsed or kept.
class MultipartFormReader {
public:
    MultipartFormReader(const std::string& boundary, FormLimits limits);

    // Takes the next piece of the body; false once the form is refused (see refusal()).
    bool feed(std::string_view piece);
    // The body is complete: false when it ended before the closing boundary.
    bool finish();

    [[nodiscard]] FormRefusal refusal() const { return refusal_; }
    [[nodiscard]] std::vector<FormPart>& parts() { return parts_; }

private:
    enum class State { Preamble, AfterBoundary, Headers, Content, Done };

    bool refuse(FormRefusal why);
    bool step(); // one move through the buffer; false when it needs more bytes or has refused
    bool readHeaders(std::string_view block);

    std::string dashBoundary_; // "--" + boundary
    std::string delimiter_;    // "\r\n--" + boundary
    FormLimits limits_;
    State state_ = State::Preamble;
    std::string buffer_;
    std::size_t at_ = 0; // buffer_ before this is consumed
    std::vector<FormPart> parts_;
    FormRefusal refusal_ = FormRefusal::None;
};

} // namespace wrenfold::devserver
