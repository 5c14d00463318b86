#include "ui/entry/TextFold.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace wrenfold {

std::string foldCase(const std::string& text) {
    std::string out;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

std::string trimmed(const std::string& text) {
    std::string out;
    icu::UnicodeString::fromUTF8(text).trim().toUTF8String(out);
    return out;
}

std::vector<std::string> searchTerms(const std::string& query) {
    const icu::UnicodeString folded = icu::UnicodeString::fromUTF8(query).toLower(icu::Locale::getRoot());
    std::vector<std::string> terms;
    icu::UnicodeString term;
    const auto flush = [&] {
        if (term.isEmpty()) return;
        std::string utf8;
        terms.push_back(term.toUTF8String(utf8));
        term.remove();
    };
    for (int32_t i = 0; i < folded.length();) {
        const UChar32 c = folded.char32At(i);
        if (u_isUWhiteSpace(c)) {
            flush();
        } else {
            term.append(c);
        }
        i += U16_LENGTH(c);
    }
    flush();
    return terms;
}

} // namespace wrenfold
