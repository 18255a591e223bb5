/*
 * Collects the files under a base folder and writes them into one zip archive through libzip,
 * where every entry's data is deflated ahead of time by a ParallelDeflater. AddFiles lists, sorts
 * and filters the files into FItems and FModes, two vectors kept in step by index. Save gives each
 * item an EntrySource, a libzip source callback, with the same index it has in the deflater's file
 * list. Save also registers progress and cancel callbacks. All of these share one SaveState.
 * zip_close then drives the work: it asks each source for its stat and data in order, and each one
 * waits for its file in the deflater.
 */
#include "platform/zip/Zipper.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <system_error>

#include "platform/zip/ParallelDeflater.h"

namespace zelvanto::platform::zip {

namespace fs = std::filesystem;

namespace {

std::string Quoted(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

// Turns the integer code that zip_open reports into text, through a temporary zip_error_t that is
// freed before returning.
std::string LibzipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// What the libzip callbacks of one save share; they run on the saving thread.
struct SaveState {
    // All three pointers must be set before any callback runs, because Cancelled and Progress
    // dereference them without checking.
    ParallelDeflater* deflater = nullptr;
    const TArchiveProgressEvent* onProgress = nullptr;
    const TArchiveCancelEvent* onCancel = nullptr;
    // Sticky: once true, Cancelled answers true without asking the handler again.
    bool cancelled = false;
    std::exception_ptr handlerFailure;  // an exception from a caller's handler
    std::string entryError;             // the first file that could not be compressed

    // Asks the caller's handler while the save waits or writes. An exception from the handler
    // counts as a cancel and is kept so that Save can rethrow it after zip_close returns. Each
    // true answer aborts the deflater, so its workers stop.
    bool Cancelled() {
        if (cancelled) return true;
        if (*onCancel) {
            try {
                cancelled = (*onCancel)();
            } catch (...) {
                handlerFailure = std::current_exception();
                cancelled = true;
            }
        }
        if (cancelled) deflater->Abort();
        return cancelled;
    }

    void Progress(double fraction) {
        // After a handler has thrown, no more progress is reported.
        if (!*onProgress || handlerFailure) return;
        try {
            (*onProgress)(fraction);
        } catch (...) {
            handlerFailure = std::current_exception();
            cancelled = true;
            deflater->Abort();
        }
    }
};

// The data of one entry as libzip reads it: already deflated by the workers, so libzip
// copies it as it is.
struct EntrySource {
    SaveState* save = nullptr;
    std::size_t index = 0;
    // Null until Resolve has first run; after that it is not asked for again.
    CompressedEntry* entry = nullptr;
    // Offset into the compressed data that the next Read copies from.
    std::uint64_t position = 0;
    zip_error_t error;

    EntrySource() { zip_error_init(&error); }
    ~EntrySource() { zip_error_fini(&error); }
    EntrySource(const EntrySource&) = delete;
    EntrySource& operator=(const EntrySource&) = delete;

    // The first call blocks in Await until file `index` is done. Meanwhile it polls Cancelled, so
    // the cancel handler is also asked during long waits. A null entry means the wait was
    // cancelled. A failed entry records its message in entryError, first failure only, and reports
    // a libzip read error with the entry's code.
    bool Resolve() {
        if (entry) return true;
        entry = save->deflater->Await(index, [this] { return !save->Cancelled(); });
        if (!entry) {
            zip_error_set(&error, ZIP_ER_CANCELLED, 0);
            return false;
        }
        if (!entry->Error().empty()) {
            if (save->entryError.empty()) save->entryError = entry->Error();
            zip_error_set(&error, ZIP_ER_READ, entry->ErrorCode());
            return false;
        }
        return true;
    }

    zip_int64_t Stat(void* data, zip_uint64_t length) {
        // Fails with an error in `error` if libzip's buffer is too small for a zip_stat_t.
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error);
        // Stat has to wait for compression too: the sizes and CRC exist only after it.
        if (!st || !Resolve()) return -1;
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                    ZIP_STAT_MTIME | ZIP_STAT_ENCRYPTION_METHOD;
        st->size = entry->Size();
        st->comp_size = entry->CompressedSize();
        // An empty file has no deflated data, so it is stored instead.
        st->comp_method = entry->Stored() ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        st->encryption_method = ZIP_EM_NONE;
        st->crc = entry->Crc();
        st->mtime = entry->ModificationTime();
        return sizeof(*st);
    }

    zip_int64_t Read(void* data, zip_uint64_t length) {
        // Assumes OPEN already resolved `entry`.
        const auto n = entry->Read(position, data, static_cast<std::size_t>(length));
        if (n < 0) {
            // errno is whatever the failed read left behind.
            zip_error_set(&error, ZIP_ER_READ, errno);
            return -1;
        }
        position += static_cast<std::uint64_t>(n);
        return n;
    }

    static zip_int64_t Callback(void* state, void* data, zip_uint64_t length,
                                zip_source_cmd_t command) {
        // `state` is an EntrySource owned by Save's `sources` vector, not by libzip.
        auto& self = *static_cast<EntrySource*>(state);
        switch (command) {
            case ZIP_SOURCE_SUPPORTS:
                // No seek or tell commands are listed, so libzip reads each source straight
                // through from the start.
                return zip_source_make_command_bitmap(
                    ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                    ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
            case ZIP_SOURCE_STAT:
                return self.Stat(data, length);
            case ZIP_SOURCE_OPEN:
                // A reopened source starts again at offset 0.
                self.position = 0;
                return self.Resolve() ? 0 : -1;
            case ZIP_SOURCE_READ:
                return self.Read(data, length);
            case ZIP_SOURCE_CLOSE:
                if (self.entry) self.entry->ReleaseData();  // written: only its sizes are needed
                return 0;
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&self.error, data, length);
            case ZIP_SOURCE_FREE:
                return 0;  // the state belongs to the save
            default:
                // Any other command is refused as unsupported.
                zip_error_set(&self.error, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }
};

// Discards an archive that was not closed, so nothing is written.
struct ArchiveGuard {
    // Set to null after a successful zip_close, which has already freed the archive.
    zip_t* archive = nullptr;
    ~ArchiveGuard() {
        if (archive) zip_discard(archive);
    }
};

void ProgressCallback(zip_t*, double fraction, void* state) {
    static_cast<SaveState*>(state)->Progress(fraction);
}

int CancelCallback(zip_t*, void* state) {
    // A nonzero return tells libzip to stop writing.
    return static_cast<SaveState*>(state)->Cancelled() ? 1 : 0;
}

}  // namespace

TZipper::TZipper(fs::path FileName) : FFileName(std::move(FileName)) {}

// Trailing slashes are stripped but a lone "/" is kept. For example, "/data/in//" becomes
// "/data/in".
void TZipper::SetBaseDirectory(fs::path value) {
    std::string text = value.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    FBaseDirectory = text;
}

void TZipper::SetCompressionLevel(int level) {
    if (level < 1 || level > 9) throw EZipError("The compression level must be 1 to 9");
    FCompressionLevel = level;
}

void TZipper::AddFiles() {
    if (FBaseDirectory.empty()) throw EZipError("No folder to compress was given");
    std::error_code error;
    // The error_code form turns a missing folder into a clear EZipError instead of a filesystem
    // exception.
    if (!fs::is_directory(FBaseDirectory, error))
        throw EZipError("The folder " + Quoted(FBaseDirectory) + " does not exist");

    struct Found {
        TZipItem item;
        std::uint32_t mode;
    };
    std::vector<Found> found;
    try {
        for (const auto& entry : fs::recursive_directory_iterator(FBaseDirectory)) {
            // is_regular_file follows symbolic links, so links to files are included.
            if (!entry.is_regular_file()) continue;
            found.push_back(
                {{entry.path().string(),
                  entry.path().lexically_relative(FBaseDirectory).generic_string()},
                 static_cast<std::uint32_t>(entry.status().permissions() & fs::perms::mask)});
        }
    } catch (const fs::filesystem_error& e) {
        // A listing that fails part way throws before FItems is cleared, so the previous list
        // stays.
        throw EZipError("Cannot list the folder " + Quoted(FBaseDirectory) + ": " +
                        e.code().message());
    }
    // Sorting by entry name makes the archive order independent of the directory's own order.
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.item.FileName < b.item.FileName; });

    FItems.clear();
    FModes.clear();
    for (auto& candidate : found) {
        // A declined item drops its mode too, which keeps FModes aligned with FItems.
        if (FOnConfirmProcessItem && !FOnConfirmProcessItem(candidate.item, TProcessType::ptAdd))
            continue;
        FItems.push_back(std::move(candidate.item));
        FModes.push_back(candidate.mode);
    }
}

void TZipper::Save() {
    if (FItems.empty()) return;

    std::vector<fs::path> files;
    files.reserve(FItems.size());
    for (const auto& item : FItems) files.emplace_back(item.DiskFileName);
    // Large compressed results spill into the archive's own folder, or the working folder for a
    // bare file name.
    const fs::path spillDir = FFileName.has_parent_path() ? FFileName.parent_path() : fs::path(".");
    ParallelDeflater deflater(std::move(files), {FCompressionLevel, FThreadCount, spillDir});

    // state and sources are declared before the guard, so they are destroyed after it. libzip may
    // still call into them until the archive is closed or discarded.
    SaveState state;
    state.deflater = &deflater;
    state.onProgress = &FOnArchiveProgress;
    state.onCancel = &FOnCancel;
    std::vector<std::unique_ptr<EntrySource>> sources;
    sources.reserve(FItems.size());

    int openError = 0;
    ArchiveGuard guard;
    // ZIP_TRUNCATE replaces any existing archive of that name.
    guard.archive = zip_open(FFileName.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &openError);
    if (!guard.archive)
        throw EZipError("Cannot create the archive " + Quoted(FFileName) + ": " +
                        LibzipErrorText(openError));
    zip_t* archive = guard.archive;

    for (std::size_t i = 0; i < FItems.size(); ++i) {
        auto source = std::make_unique<EntrySource>();
        source->save = &state;
        source->index = i;
        zip_source_t* data = zip_source_function(archive, &EntrySource::Callback, source.get());
        if (!data)
            throw EZipError("Cannot add " + Quoted(FItems[i].DiskFileName) + ": " +
                            zip_strerror(archive));
        // Ownership stays here; libzip only holds the raw pointer.
        sources.push_back(std::move(source));
        const zip_int64_t index =
            zip_file_add(archive, FItems[i].FileName.c_str(), data, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            // A failed zip_file_add does not take the source over, so it is freed here.
            zip_source_free(data);
            throw EZipError("Cannot add " + Quoted(FItems[i].DiskFileName) + ": " +
                            zip_strerror(archive));
        }
        const auto entryIndex = static_cast<zip_uint64_t>(index);
        // The Unix mode goes in the high 16 bits, with S_IFREG marking a regular file. For
        // example, mode 0644 gives (0100000 | 0644) << 16 = 0x81A40000.
        zip_file_set_external_attributes(archive, entryIndex, 0, ZIP_OPSYS_UNIX,
                                         (static_cast<zip_uint32_t>(S_IFREG) | FModes[i]) << 16);
    }
    // Progress is reported in steps of at least 0.001 of the whole.
    zip_register_progress_callback_with_state(archive, 0.001, ProgressCallback, nullptr, &state);
    zip_register_cancel_callback_with_state(archive, CancelCallback, nullptr, &state);

    // All the writing happens here: libzip pulls each source in turn, and each source waits for
    // its file in the deflater.
    if (zip_close(archive) == 0) {
        guard.archive = nullptr;  // closed and freed by libzip
        return;
    }
    // The archive is still open after a failed close, so its error text can be read; the guard
    // discards it afterwards.
    const std::string reason = zip_strerror(archive);
    // Stops workers that are still compressing later files.
    deflater.Abort();
    // The most specific cause is raised first: a handler's exception, then a cancel, then a file
    // that failed to compress, then libzip's own reason.
    if (state.handlerFailure) std::rethrow_exception(state.handlerFailure);
    if (state.cancelled)
        throw EZipCancelled("Writing the archive " + Quoted(FFileName) + " was cancelled");
    if (!state.entryError.empty())
        throw EZipError("Cannot write the archive " + Quoted(FFileName) + ": " + state.entryError);
    throw EZipError("Cannot write the archive " + Quoted(FFileName) + ": " + reason);
}

}  // namespace zelvanto::platform::zip
