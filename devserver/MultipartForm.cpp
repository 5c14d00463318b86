#include "devserver/MultipartForm.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace wrenfold::devserver {

namespace {

constexpr std::string_view kCrlf = "\r\n";
constexpr std::string_view kHeadersEnd = "\r\n\r\n";
// RFC 2046 allows boundaries of 1 to 70 characters.
constexpr std::size_t kMaxBoundary = 70;

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

struct Parameter {
    std::string name; // lowered
    std::string value;
};

// `; name=value` pairs after a header's first value, values quoted or not.
std::vector<Parameter> parameters(std::string_view text) {
    std::vector<Parameter> out;
    std::size_t i = text.find(';');
    while (i != std::string_view::npos && i < text.size()) {
        ++i;
        const std::size_t equals = text.find_first_of("=;", i);
        if (equals == std::string_view::npos || text[equals] == ';') {
            i = equals;
            continue;
        }
        Parameter p{lowered(trimmed(text.substr(i, equals - i))), {}};
        i = equals + 1;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i < text.size() && text[i] == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                p.value += text[i];
            }
            i = text.find(';', i);
        } else {
            const std::size_t end = text.find(';', i);
            p.value = std::string(trimmed(text.substr(i, end == std::string_view::npos ? end : end - i)));
            i = end;
        }
        out.push_back(std::move(p));
    }
    return out;
}

} // namespace

std::optional<std::string> formBoundary(std::string_view contentType) {
    if (lowered(trimmed(contentType.substr(0, contentType.find(';')))) != "multipart/form-data") {
        return std::nullopt;
    }
    for (Parameter& p : parameters(contentType)) {
        if (p.name == "boundary" && !p.value.empty() && p.value.size() <= kMaxBoundary &&
            p.value.find_first_of("\r\n") == std::string::npos) {
            return std::move(p.value);
        }
    }
    return std::nullopt;
}

MultipartFormReader::MultipartFormReader(const std::string& boundary, FormLimits limits)
    : dashBoundary_("--" + boundary),
      delimiter_("\r\n--" + boundary),
      limits_(limits) {}

bool MultipartFormReader::refuse(FormRefusal why) {
    refusal_ = why;
    buffer_.clear();
    at_ = 0;
    return false;
}

bool MultipartFormReader::feed(std::string_view piece) {
    if (refusal_ != FormRefusal::None) return false;
    if (state_ == State::Done) return true; // the epilogue is ignored
    buffer_.append(piece);
    while (step()) {
    }
    buffer_.erase(0, at_);
    at_ = 0;
    return refusal_ == FormRefusal::None;
}

bool MultipartFormReader::finish() {
    if (refusal_ != FormRefusal::None) return false;
    if (state_ != State::Done) return refuse(FormRefusal::Malformed);
    return true;
}

bool MultipartFormReader::step() {
    const std::string_view rest = std::string_view(buffer_).substr(at_);
    switch (state_) {
    case State::Preamble: {
        const std::size_t found = rest.find(dashBoundary_);
        if (found == std::string_view::npos) {
            // Only what could still begin the boundary is kept.
            at_ += rest.size() - std::min(rest.size(), dashBoundary_.size() - 1);
            return false;
        }
        at_ += found + dashBoundary_.size();
        state_ = State::AfterBoundary;
        return true;
    }
    case State::AfterBoundary:
        if (rest.size() < 2) return false;
        if (rest.substr(0, 2) == "--") {
            state_ = State::Done;
            return false;
        }
        if (rest.substr(0, 2) != kCrlf) return refuse(FormRefusal::Malformed);
        at_ += 2;
        state_ = State::Headers;
        return true;
    case State::Headers: {
        // A part without headers has its empty line at once.
        const bool none = rest.substr(0, 2) == kCrlf;
        const std::size_t end = none ? 0 : rest.find(kHeadersEnd);
        if (end == std::string_view::npos) {
            // What could still be the start of the empty line does not count.
            const bool over = rest.size() > limits_.maxPartHeaderBytes + kHeadersEnd.size() - 1;
            return over ? refuse(FormRefusal::PartHeaderTooLarge) : false;
        }
        if (end > limits_.maxPartHeaderBytes) return refuse(FormRefusal::PartHeaderTooLarge);
        if (parts_.size() >= limits_.maxParts) return refuse(FormRefusal::TooManyParts);
        if (!readHeaders(rest.substr(0, end))) return refuse(FormRefusal::Malformed);
        at_ += none ? kCrlf.size() : end + kHeadersEnd.size();
        state_ = State::Content;
        return true;
    }
    case State::Content: {
        const std::size_t found = rest.find(delimiter_);
        std::string& content = parts_.back().content;
        if (found == std::string_view::npos) {
            // All but what could still begin the delimiter belongs to the part.
            const std::size_t sure = rest.size() - std::min(rest.size(), delimiter_.size() - 1);
            content.append(rest.substr(0, sure));
            at_ += sure;
            return false;
        }
        content.append(rest.substr(0, found));
        at_ += found + delimiter_.size();
        state_ = State::AfterBoundary;
        return true;
    }
    case State::Done:
        return false;
    }
    return false;
}

bool MultipartFormReader::readHeaders(std::string_view block) {
    FormPart part;
    bool disposition = false;
    while (!block.empty()) {
        const std::size_t end = block.find(kCrlf);
        const std::string_view line = block.substr(0, end);
        block = end == std::string_view::npos ? std::string_view() : block.substr(end + kCrlf.size());
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return false;
        const std::string name = lowered(trimmed(line.substr(0, colon)));
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (name == "content-type") {
            part.contentType = std::string(value);
        } else if (name == "content-disposition") {
            if (lowered(trimmed(value.substr(0, value.find(';')))) != "form-data") return false;
            disposition = true;
            for (Parameter& p : parameters(value)) {
                if (p.name == "name")
                    part.name = std::move(p.value);
                else if (p.name == "filename")
                    part.filename = std::move(p.value);
            }
        }
    }
    if (!disposition || part.name.empty()) return false;
    parts_.push_back(std::move(part));
    return true;
}

} // namespace wrenfold::devserver
