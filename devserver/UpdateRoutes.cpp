/*
 * Offers and serves signed release archives from a folder tree laid out as target, architecture
 * and version. manifest picks the highest version above the client's own whose folder readRelease
 * accepts, and answers with its signature and a download address, or with 204 when there is
 * nothing newer. That address leads to download, which sends the archive in pieces. The folders
 * are looked at again on each request, so no list of releases is held in memory.
 */
#include "core/SemanticVersion.h"
#include "devserver/Crypto.h"
#include "devserver/HttpAnswers.h"
#include "devserver/Router.h"
#include "devserver/Routes.h"
#include "devserver/ServerContext.h"

#include "core/OutsideJson.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace wrenfold::devserver {

namespace fs = std::filesystem;

namespace {

// Folder names are used as path pieces, so only plain names are ever accepted.
bool plainName(const std::string& text) {
    // No slash gets through, but dots do, as in "1.2.0", so "." and ".." have to be refused by
    // name. all_of is true for an empty text, hence the separate test.
    const bool allowed = std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == '+' || c == '-';
    });
    return allowed && !text.empty() && text.size() <= 100 && text != "." && text != "..";
}

std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Nothing means the file could not be opened; an empty file gives an empty string.
        return std::nullopt;
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Release {
    std::string version;
    fs::path archive;
    std::string signature;
    // Starts as an empty object so that looking up notes, pub_date and mandatory works without a
    // release.json.
    Json info = Json::object();
};

// A release folder holds one .tar.gz archive, its minisign signature beside it (.minisig), and an
// optional release.json with notes, pub_date and mandatory.
std::optional<Release> readRelease(const fs::path& folder) {
    Release release;
    release.version = folder.filename().string();
    std::error_code error;
    // With the error argument, a folder that can't be opened gives no items instead of throwing,
    // and then counts as having no archive.
    for (const auto& item : fs::directory_iterator(folder, error)) {
        const std::string name = item.path().filename().string();
        // The length is tested first because size() - 7 would wrap around for a shorter name.
        // Asking for more than 7 also rules out a file named just ".tar.gz".
        if (item.is_regular_file() && name.size() > 7 && name.compare(name.size() - 7, 7, ".tar.gz") == 0) {
            release.archive = item.path();
        }
    }
    if (release.archive.empty()) {
        return std::nullopt;
    }
    const auto signature = readFile(release.archive.string() + ".minisig");
    if (!signature) {
        std::cerr << "wrenfold-devserver: " << release.archive << " has no .minisig beside it; not offered\n";
        return std::nullopt;
    }
    release.signature = base64Encode(*signature);
    if (const auto info = readFile(folder / "release.json")) {
        Json parsed = parseOutsideJson(*info);
        // A release.json that does not hold an object is ignored, and the release is still
        // offered, with empty notes.
        if (parsed.is_object()) {
            release.info = parsed;
        }
    }
    return release;
}

// The address this service listens on; a request's Host header is the client's to choose.
std::string baseUrl(const ServerContext& ctx) {
    return (ctx.tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(ctx.port.load());
}

void manifest(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    const std::string target = req.matches[1];
    const std::string arch = req.matches[2];
    const std::string current = req.matches[3];
    const auto running = SemanticVersion::parse(current);
    // target and arch become path pieces below, so they are checked before any folder is touched;
    // current is just compared with the folder names.
    if (!running || !plainName(target) || !plainName(arch)) {
        sendProblem(res, 400, "Invalid request", "The current version must be a semantic version.");
        return;
    }
    if (ctx.options.releasesDir.empty()) {
        res.status = 204;
        return;
    }
    const fs::path folder = fs::path(ctx.options.releasesDir) / target / arch;
    std::optional<SemanticVersion> best;
    fs::path bestFolder;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(folder, error)) {
        const auto version = SemanticVersion::parse(item.path().filename().string());
        // readRelease comes last because it reads files, so it runs just for a version that would
        // take the lead. A client at 1.2.0 with folders 1.1.0, 1.3.0 and 1.4.0 gets 1.4.0, or
        // 1.3.0 if 1.4.0 has no signature.
        if (item.is_directory() && version && version->compare(*running) > 0 &&
            (!best || version->compare(*best) > 0) && readRelease(item.path())) {
            best = version;
            bestFolder = item.path();
        }
    }
    if (!best) {
        res.status = 204;
        return;
    }
    const Release release = *readRelease(bestFolder);
    // The four pieces after download/ must keep the order in which the download route takes them
    // apart: target, architecture, version, file name.
    Json out = {{"version", release.version},
                {"notes", release.info.value("notes", "")},
                {"url", baseUrl(ctx) + "/api/updates/download/" + target + "/" + arch + "/" + release.version + "/" +
                            release.archive.filename().string()},
                {"signature", release.signature}};
    if (release.info.contains("pub_date")) {
        out["pub_date"] = release.info["pub_date"];
    }
    if (release.info.contains("mandatory")) {
        out["mandatory"] = release.info["mandatory"];
    }
    sendJson(res, 200, out);
}

void download(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    const std::string pieces[] = {req.matches[1], req.matches[2], req.matches[3], req.matches[4]};
    bool plain = !ctx.options.releasesDir.empty();
    for (const auto& piece : pieces) {
        plain = plain && plainName(piece);
    }
    const fs::path file = fs::path(ctx.options.releasesDir) / pieces[0] / pieces[1] / pieces[2] / pieces[3];
    std::error_code error;
    // The tests run left to right, so the disk is not asked about a path with a piece that is not
    // plain. The required ending keeps release.json and the .minisig files from being served.
    if (!plain || pieces[3].size() <= 7 || pieces[3].compare(pieces[3].size() - 7, 7, ".tar.gz") != 0 ||
        !fs::is_regular_file(file, error)) {
        sendProblem(res, 404, "Not found", "No such release archive.");
        return;
    }
    // The file can vanish after the test above, so a failure here gets the same 404.
    const auto size = fs::file_size(file, error);
    if (error) {
        sendProblem(res, 404, "Not found", "No such release archive.");
        return;
    }
    res.status = 200;
    res.set_content_provider(size, "application/gzip",
                             [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 // Each call opens the file afresh and sends at most 64 KiB; the
                                 // library calls again with the next offset. A file of 150000
                                 // bytes can go out as 65536, 65536 and 18928. Reading nothing, as
                                 // when the file has shrunk meanwhile, returns false and ends the
                                 // transfer.
                                 std::ifstream in(file, std::ios::binary);
                                 in.seekg(static_cast<std::streamoff>(offset));
                                 std::string chunk(std::min<std::size_t>(length, std::size_t{64} * 1024), '\0');
                                 in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                                 const auto got = static_cast<std::size_t>(in.gcount());
                                 return got > 0 && sink.write(chunk.data(), got);
                             });
}

} // namespace

void registerUpdateRoutes(Router& server, ServerContext& ctx) {
    server.Get(R"(/api/updates/download/([^/]+)/([^/]+)/([^/]+)/([^/]+))",
               [&ctx](const httplib::Request& req, httplib::Response& res) { download(ctx, req, res); });
    server.Get(R"(/api/updates/([^/]+)/([^/]+)/([^/]+))",
               [&ctx](const httplib::Request& req, httplib::Response& res) { manifest(ctx, req, res); });
}

} // namespace wrenfold::devserver
