#include "shell/update/UpdateArchive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <variant>
#include <vector>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace wrenfold::update {

namespace {

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;

struct Entry {
    std::string path;   // as stored
    std::string linkTo; // symbolic link target, or hard link path
    bool symlink = false;
    bool hardlink = false;
    bool file = false;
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
// other links as the file system would. A link inside a top folder (a bundle) never leaves that
// folder on the way, since only the bundle is installed and under another name than it may have
// here; a link at the top stays within the archive. Each link is resolved once, so that links
// naming links many times over cannot make the check take exponential time.
class LinkResolver {
public:
    explicit LinkResolver(const std::map<std::string, std::string>& links) : links_(links) {}

    // Where the link at `path` leads, or nothing when it leaves its folder, is absolute, or loops.
    std::optional<std::vector<std::string>> resolveLink(const std::string& path) {
        auto [known, added] = resolved_.try_emplace(path);
        if (added) {
            auto at = components(path);
            at.pop_back();
            // Nothing while being resolved: meeting the link again on the way is a loop.
            const std::size_t floor = components(path).size() > 1 ? 1 : 0;
            known->second = resolve(std::move(at), links_.at(path), floor, ++depth_);
            --depth_;
        }
        return known->second;
    }

private:
    std::optional<std::vector<std::string>> resolve(std::vector<std::string> at, std::string_view target,
                                                    std::size_t floor, int depth) {
        if (depth > 40 || (!target.empty() && target.front() == '/')) {
            return std::nullopt;
        }
        for (const auto& piece : components(target)) {
            if (piece == "..") {
                if (at.size() <= floor) {
                    return std::nullopt;
                }
                at.pop_back();
                continue;
            }
            at.push_back(piece);
            const std::string path = joined(at, at.size());
            if (!links_.contains(path)) {
                continue;
            }
            const auto leadsTo = resolveLink(path);
            if (!leadsTo || leadsTo->size() < floor || (floor > 0 && leadsTo->front() != at.front())) {
                return std::nullopt;
            }
            at = *leadsTo;
        }
        return at;
    }

    const std::map<std::string, std::string>& links_;
    std::map<std::string, std::optional<std::vector<std::string>>> resolved_;
    int depth_ = 0;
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

std::string normalised(std::string_view path) {
    const auto parts = components(path);
    return joined(parts, parts.size());
}

// A hard link must name one of the archive's files met before it, in its own top folder: a hard
// link to a link or a folder would be written through, and one across top folders would tie the
// installed bundle to a file outside it.
bool linksToOwnFile(const Entry& entry, const std::set<std::string>& files) {
    const auto from = components(entry.path);
    const auto to = components(entry.linkTo);
    if (!files.contains(joined(to, to.size()))) {
        return false;
    }
    return from.size() <= 1 || (to.size() > 1 && to.front() == from.front());
}

// Reads every header and refuses the archive before anything is written; answers the size that
// the archive says it unpacks to.
std::variant<std::uint64_t, std::string> inspect(std::string_view bytes, const UnpackLimits& limits) {
    Reader reader = openReader(bytes);
    if (!reader) {
        return std::string("The update archive could not be read");
    }
    std::vector<Entry> entries;
    std::map<std::string, std::string> links; // symbolic links by normalised path
    std::uint64_t total = 0;
    archive_entry* header = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(reader.get(), &header)) == ARCHIVE_OK) {
        const char* name = archive_entry_pathname(header);
        Entry entry{name != nullptr ? name : "", {}, false, false, false};
        const auto type = archive_entry_filetype(header);
        if (const char* hard = archive_entry_hardlink(header); hard != nullptr) {
            entry.hardlink = true;
            entry.linkTo = hard;
        } else if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(header);
            entry.symlink = true;
            entry.linkTo = target != nullptr ? target : "";
        } else if (type == AE_IFREG) {
            entry.file = true;
        } else if (type != AE_IFDIR) {
            return "The update archive holds an entry of an unsupported type: " + entry.path;
        }
        // Sizes as the headers give them, before a byte is written; each file's writes are held
        // to its size below.
        const la_int64_t size = archive_entry_size_is_set(header) != 0 ? archive_entry_size(header) : 0;
        if (size < 0 || static_cast<std::uint64_t>(size) > limits.maxBytes - std::min(total, limits.maxBytes)) {
            return std::string("The update archive unpacks to more than its size limit");
        }
        total += static_cast<std::uint64_t>(size);
        if (entry.symlink) {
            links[normalised(entry.path)] = entry.linkTo;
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
    std::set<std::string> files; // regular files and hard links met so far
    for (const auto& entry : entries) {
        if (auto refused = checkPath(entry.path, links)) {
            return *refused;
        }
        if (entry.hardlink) {
            if (auto refused = checkPath(entry.linkTo, links)) {
                return *refused;
            }
            if (!linksToOwnFile(entry, files)) {
                return "The update archive holds a hard link to something other than one of its files: " + entry.path +
                       " -> " + entry.linkTo;
            }
        }
        if (entry.file || entry.hardlink) {
            files.insert(normalised(entry.path));
        }
        if (entry.symlink) {
            if (components(entry.path).empty()) {
                return "The update archive holds a link in place of its top folder: " + entry.path;
            }
            if (!resolver.resolveLink(normalised(entry.path))) {
                return "The update archive holds a link that points outside it: " + entry.path + " -> " + entry.linkTo;
            }
        }
    }
    return total;
}

// Free space for the files and the folders' own blocks, with room left for the system.
bool roomFor(const std::filesystem::path& folder, std::uint64_t bytes, const UnpackLimits& limits) {
    struct statvfs space {};
    if (::statvfs(folder.c_str(), &space) != 0) {
        return false;
    }
    const std::uint64_t available = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    return available >= bytes && available - bytes >= limits.keepFree;
}

} // namespace

std::optional<std::string> extractUpdateArchive(std::string_view archiveBytes, const std::filesystem::path& folder,
                                                const UnpackLimits& limits, const std::function<void()>& entryWritten) {
    const auto inspected = inspect(archiveBytes, limits);
    if (const auto* refused = std::get_if<std::string>(&inspected)) {
        return *refused;
    }
    if (!roomFor(folder, std::get<std::uint64_t>(inspected), limits)) {
        return std::string("There is not enough free space to unpack the update");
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
    // libarchive answers a failed write (a full disk among them) with ARCHIVE_WARN: anything but
    // ARCHIVE_OK is a failure here.
    while ((status = archive_read_next_header(reader.get(), &header)) == ARCHIVE_OK) {
        const std::string path = archive_entry_pathname(header);
        if (components(path).empty()) {
            continue; // the archive's own top folder, "./"
        }
        const la_int64_t declared = archive_entry_size_is_set(header) != 0 ? archive_entry_size(header) : 0;
        archive_entry_set_pathname(header, (base + path).c_str());
        if (const char* hard = archive_entry_hardlink(header); hard != nullptr) {
            archive_entry_set_hardlink(header, (base + hard).c_str());
        }
        archive_entry_set_perm(header, archive_entry_perm(header) & 0777);
        if (archive_write_header(writer.get(), header) != ARCHIVE_OK) {
            return writerError(writer.get());
        }
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        int read = ARCHIVE_OK;
        while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            if (offset < 0 || static_cast<std::uint64_t>(offset) + size > static_cast<std::uint64_t>(declared)) {
                return std::string("The update archive holds more data than its headers say");
            }
            if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
                return writerError(writer.get());
            }
        }
        if (read != ARCHIVE_EOF) {
            return readerError(reader.get());
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
            return writerError(writer.get());
        }
        if (entryWritten) {
            entryWritten();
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
