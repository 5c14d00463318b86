#include "shell/login/AutostartEntry.h"

namespace wrenfold {

namespace {

// One quoted argument of an Exec key: the characters that are special inside double quotes
// get a backslash, and a percent sign is not a field code.
std::string quotedArgument(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

// A string value of a desktop entry: one line, backslashes doubled (applied after quoting).
std::string stringValue(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

std::string autostartEntry(std::string_view name, std::string_view executablePath) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           stringValue(name) +
           "\n"
           "Exec=" +
           stringValue(quotedArgument(executablePath)) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

} // namespace wrenfold
