#include "shell/update/UpdateArchive.h"

#include <archive.h>
#include <archive_entry.h>

#include <map>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace wrenfold::update {

namespace {

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;

struct Entry {
    std::string path;   // as stored
    std::string linkTo; // symbolic link target, or hard link path
    bool symlink = false;
    bool hardlink = false;
};

std::string readerError(archive* reader) {
    const char* text = archive_error_string(reader);
    return std::string("The update archive could not be read: ") + (text != nullptr ? text : "unknown error");
}

std::string writerError(archive* writer) {
    const char* text = archive_error_string(writer);
    return std::string("The update could not be unpacked: ") + (text != nullptr ? text : "unknown error");
}

Reader openReader(std::string_view bytes) {
    Reader reader(archive_read_new(), &archive_read_free);
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
        return Reader(nullptr, &archive_read_free);
    }
    return reader;
}

std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto end = path.find('/', start);
        const auto piece = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!piece.empty() && piece != ".") {
            out.emplace_back(piece);
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return out;
}

std::string joined(const std::vector<std::string>& parts, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += (i > 0 ? "/" : "") + parts[i];
    }
    return out;
}

// Where a link target leads inside the archive's tree once unpacked, following the archive's
// other links as the file system would. Each link is resolved once, so that links naming links
// many times over cannot make the check take exponential time.
class LinkResolver {
public:
    explicit LinkResolver(const std::map<std::string, std::string>& links) : links_(links) {}

    // The place, or nothing when the target climbs above the top, is absolute, or loops.
    std::optional<std::vector<std::string>> resolve(std::vector<std::string> at, std::string_view target,
                                                    int depth = 0) {
        if (depth > 40 || (!target.empty() && target.front() == '/')) {
            return std::nullopt;
        }
        for (const auto& piece : components(target)) {
            if (piece == "..") {
                if (at.empty()) {
                    return std::nullopt;
                }
                at.pop_back();
                continue;
            }
            at.push_back(piece);
            const std::string path = joined(at, at.size());
            const auto link = links_.find(path);
            if (link == links_.end()) {
                continue;
            }
            auto [known, added] = resolved_.try_emplace(path);
            if (added) {
                at.pop_back();
                // Nothing while being resolved: meeting the link again on the way is a loop.
                known->second = resolve(at, link->second, depth + 1);
            }
            if (!known->second) {
                return std::nullopt;
            }
            at = *known->second;
        }
        return at;
    }

private:
    const std::map<std::string, std::string>& links_;
    std::map<std::string, std::optional<std::vector<std::string>>> resolved_;
};

std::optional<std::string> checkPath(const std::string& path, const std::map<std::string, std::string>& links) {
    if (path.empty()) {
        return "The update archive holds an entry without a name";
    }
    if (path.front() == '/') {
        return "The update archive holds an absolute path: " + path;
    }
    const auto parts = components(path);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] == "..") {
            return "The update archive holds a path with `..`: " + path;
        }
        if (i + 1 < parts.size() && links.contains(joined(parts, i + 1))) {
            return "The update archive holds a path through a link: " + path;
        }
    }
    return std::nullopt;
}

// Reads every header and refuses the archive before anything is written.
std::optional<std::string> inspect(std::string_view bytes) {
    Reader reader = openReader(bytes);
    if (!reader) {
        return std::string("The update archive could not be read");
    }
    std::vector<Entry> entries;
    std::map<std::string, std::string> links; // symbolic links by normalised path
    archive_entry* header = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(reader.get(), &header)) == ARCHIVE_OK) {
        const char* name = archive_entry_pathname(header);
        Entry entry{name != nullptr ? name : "", {}, false, false};
        const auto type = archive_entry_filetype(header);
        if (const char* hard = archive_entry_hardlink(header); hard != nullptr) {
            entry.hardlink = true;
            entry.linkTo = hard;
        } else if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(header);
            entry.symlink = true;
            entry.linkTo = target != nullptr ? target : "";
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return "The update archive holds an entry of an unsupported type: " + entry.path;
        }
        if (entry.symlink) {
            links[joined(components(entry.path), components(entry.path).size())] = entry.linkTo;
        }
        entries.push_back(std::move(entry));
    }
    if (status != ARCHIVE_EOF) {
        return readerError(reader.get());
    }
    if (entries.empty()) {
        return std::string("The update archive is empty");
    }
    LinkResolver resolver(links);
    for (const auto& entry : entries) {
        if (auto refused = checkPath(entry.path, links)) {
            return refused;
        }
        if (entry.hardlink) {
            if (auto refused = checkPath(entry.linkTo, links)) {
                return refused;
            }
        }
        if (entry.symlink) {
            auto folder = components(entry.path);
            if (folder.empty()) {
                return "The update archive holds a link in place of its top folder: " + entry.path;
            }
            folder.pop_back();
            if (!resolver.resolve(folder, entry.linkTo)) {
                return "The update archive holds a link that points outside it: " + entry.path + " -> " + entry.linkTo;
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> extractUpdateArchive(std::string_view archiveBytes, const std::filesystem::path& folder) {
    if (auto refused = inspect(archiveBytes)) {
        return refused;
    }
    Reader reader = openReader(archiveBytes);
    Writer writer(archive_write_disk_new(), &archive_write_free);
    if (!reader || !writer) {
        return std::string("The update archive could not be read");
    }
    // A second guard behind the checks above. Owners are never restored, so neither are set-id bits.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    const std::string base = folder.string() + "/";
    archive_entry* header = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(reader.get(), &header)) == ARCHIVE_OK) {
        const std::string path = archive_entry_pathname(header);
        if (components(path).empty()) {
            continue; // the archive's own top folder, "./"
        }
        archive_entry_set_pathname(header, (base + path).c_str());
        if (const char* hard = archive_entry_hardlink(header); hard != nullptr) {
            archive_entry_set_hardlink(header, (base + hard).c_str());
        }
        archive_entry_set_perm(header, archive_entry_perm(header) & 0777);
        if (archive_write_header(writer.get(), header) < ARCHIVE_WARN) {
            return writerError(writer.get());
        }
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        int read = ARCHIVE_OK;
        while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN) {
                return writerError(writer.get());
            }
        }
        if (read != ARCHIVE_EOF) {
            return readerError(reader.get());
        }
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) {
            return writerError(writer.get());
        }
    }
    if (status != ARCHIVE_EOF) {
        return readerError(reader.get());
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK) {
        return writerError(writer.get());
    }
    return std::nullopt;
}

} // namespace wrenfold::update
