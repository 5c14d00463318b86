#include "shell/login/LaunchAgentPlist.h"

namespace wrenfold {

std::string escapeXmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string launchAgentPlist(std::string_view label, std::string_view executablePath) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\">\n"
                       "  <dict>\n"
                       "  <key>Label</key>\n"
                       "  <string>") +
           escapeXmlText(label) +
           "</string>\n"
           "  <key>ProgramArguments</key>\n"
           "  <array><string>" +
           escapeXmlText(executablePath) +
           "</string></array>\n"
           "  <key>RunAtLoad</key>\n"
           "  <true/>\n"
           "  </dict>\n"
           "</plist>";
}

} // namespace wrenfold
