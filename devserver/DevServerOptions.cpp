#include "devserver/DevServerOptions.h"

#include <charconv>

namespace wrenfold::devserver {

namespace {

bool parseInt(const std::string& text, int min, int max, int& out) {
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end || value < min || value > max) {
        return false;
    }
    out = value;
    return true;
}

} // namespace

std::string devServerUsage() {
    return "usage: wrenfold-devserver [--port N] [--data FILE] [--seed demo] [--releases DIR]\n"
           "                          [--tls-cert FILE --tls-key FILE] [--dev-admin] [--keepalive-ms N]\n"
           "                          [--threads N] [--header-deadline-ms N]\n"
           "Serves the Wrenfold service API on 127.0.0.1. --port 0 picks a free port; the port is\n"
           "printed alone on the first line of standard output.\n";
}

ParsedOptions parseDevServerOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    DevServerOptions& o = parsed.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                parsed.error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            parsed.help = true;
            parsed.ok = true;
            return parsed;
        } else if (arg == "--dev-admin") {
            o.devAdmin = true;
        } else if (arg == "--port") {
            if (!value(text)) return parsed;
            if (!parseInt(text, 0, 65535, o.port)) {
                parsed.error = "--port must be a number from 0 to 65535";
                return parsed;
            }
        } else if (arg == "--keepalive-ms") {
            if (!value(text)) return parsed;
            if (!parseInt(text, 10, 3600000, o.keepAliveMs)) {
                parsed.error = "--keepalive-ms must be a number from 10 to 3600000";
                return parsed;
            }
        } else if (arg == "--header-deadline-ms") {
            if (!value(text)) return parsed;
            if (!parseInt(text, 100, 600000, o.headerDeadlineMs)) {
                parsed.error = "--header-deadline-ms must be a number from 100 to 600000";
                return parsed;
            }
        } else if (arg == "--threads") {
            int threads = 0;
            if (!value(text)) return parsed;
            if (!parseInt(text, 4, 1024, threads)) {
                parsed.error = "--threads must be a number from 4 to 1024";
                return parsed;
            }
            o.threads = static_cast<std::size_t>(threads);
        } else if (arg == "--data") {
            if (!value(o.dataFile)) return parsed;
        } else if (arg == "--seed") {
            if (!value(o.seed)) return parsed;
            if (o.seed != "demo") {
                parsed.error = "unknown seed '" + o.seed + "' (known: demo)";
                return parsed;
            }
        } else if (arg == "--releases") {
            if (!value(o.releasesDir)) return parsed;
        } else if (arg == "--tls-cert") {
            if (!value(o.tlsCert)) return parsed;
        } else if (arg == "--tls-key") {
            if (!value(o.tlsKey)) return parsed;
        } else {
            parsed.error = "unknown option '" + arg + "'";
            return parsed;
        }
    }
    if (o.tlsCert.empty() != o.tlsKey.empty()) {
        parsed.error = "--tls-cert and --tls-key go together";
        return parsed;
    }
    parsed.ok = true;
    return parsed;
}

} // namespace wrenfold::devserver
