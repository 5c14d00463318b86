/*
 * Builds a gzip-compressed tar archive in memory with libarchive. `makeArchive` opens a writer
 * whose output callback is `append`, so compressed blocks land in one local string, then writes a
 * header for each item, followed by data for files that have content. The string is returned once
 * the writer has been closed.
 */
#include "tests/shell/update/ArchiveMaker.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace wrenfold::update::test {

namespace {

la_ssize_t append(archive*, void* out, const void* buffer, size_t length) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(buffer), length);
    // Reporting the full length tells libarchive that the whole block was taken.
    return static_cast<la_ssize_t>(length);
}

} // namespace

std::string makeArchive(const std::vector<ArchiveItem>& items) {
    std::string bytes;
    archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    if (archive_write_open(writer, &bytes, nullptr, append, nullptr) != ARCHIVE_OK) {
        throw std::runtime_error("cannot write an archive");
    }
    for (const auto& item : items) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.c_str());
        archive_entry_set_perm(entry, static_cast<mode_t>(item.mode));
        switch (item.kind) {
        case ArchiveItem::Kind::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The header carries the size, so it must equal the number of bytes written after it.
            archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
            break;
        case ArchiveItem::Kind::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case ArchiveItem::Kind::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.content.c_str());
            break;
        case ArchiveItem::Kind::Hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The entry names its target by path and gets no data of its own.
            archive_entry_set_hardlink(entry, item.content.c_str());
            break;
        case ArchiveItem::Kind::Fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        }
        archive_write_header(writer, entry);
        if (item.kind == ArchiveItem::Kind::File && !item.content.empty()) {
            archive_write_data(writer, item.content.data(), item.content.size());
        }
        archive_entry_free(entry);
    }
    // Closing pushes what the gzip filter still buffers through `append`, so `bytes` is complete
    // only after this.
    archive_write_close(writer);
    archive_write_free(writer);
    return bytes;
}

} // namespace wrenfold::update::test
