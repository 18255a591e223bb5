/*
 * Compresses a list of files into raw deflate streams on worker threads while a writer takes them
 * in order. Workers draw indices from a shared counter that may not pass limit_. The writer's
 * Await calls push that window forward, so work stays at most lookAhead_ files ahead of the
 * writer. Each finished entry is stored under mutex_ and announced on finished_, and Await hands
 * out a pointer to it, polling a callback so the writer can give up. Each CompressedEntry keeps up
 * to 1 MiB of output in memory and moves it to an unnamed temporary file beyond that. The first
 * error recorded on an entry wins and frees its data.
 */
#include "platform/zip/ParallelDeflater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <string_view>

#include "platform/FileDescriptor.h"

namespace zelvanto::platform::zip {

namespace {

// Used both as the input read size and as the deflate output buffer size.
constexpr std::size_t kChunk = 256 * 1024;
// Results up to this size wait in memory; larger ones in a temporary file.
constexpr std::size_t kMemoryLimit = 1024 * 1024;
// At most 8 threads. Four threads give a window of 4 × 4 = 16 files.
constexpr unsigned kMaxThreads = 8;
constexpr std::size_t kLookAheadPerThread = 4;

// Closes a file descriptor when it goes.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// A temporary file that has no name: it disappears with its descriptor.
int OpenAnonymousFile(const std::filesystem::path& dir) {
    std::string pattern = (dir / ".zip-spill-XXXXXX").string();
    // mkostemp fills in the XXXXXX and creates the file exclusively. Unlinking it at once leaves
    // only the descriptor, so the data goes away when the descriptor is closed. On failure it
    // returns -1 with errno set.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(pattern.c_str());
    return fd;
}

bool WriteAll(int fd, const unsigned char* data, std::size_t length) {
    return WriteWhole(fd, std::string_view(reinterpret_cast<const char*>(data), length));
}

ssize_t ReadSome(int fd, unsigned char* buffer, std::size_t length) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, length);
        // Retries on EINTR. A result of 0 means end of file, and a negative one means another
        // error.
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

// Raw deflate (no zlib header), as zip entries hold it.
class Deflater {
  public:
    explicit Deflater(int level) {
        // Negative window bits select raw deflate, and 8 is the memory level. A failure leaves ok_
        // false, so the destructor skips deflateEnd.
        ok_ = deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater() {
        if (ok_) deflateEnd(&stream_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    bool ok() const { return ok_; }

    // Feeds `length` bytes (finishing when `last`) and hands every produced block to `sink`.
    template <typename Sink>
    bool Feed(const unsigned char* data, std::size_t length, bool last, Sink&& sink) {
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = static_cast<uInt>(length);
        const int flush = last ? Z_FINISH : Z_NO_FLUSH;
        int result = Z_OK;
        do {
            stream_.next_out = out_.data();
            stream_.avail_out = static_cast<uInt>(out_.size());
            result = deflate(&stream_, flush);
            if (result == Z_STREAM_ERROR) return false;
            // Every pass hands the produced bytes to the sink, possibly none.
            sink(out_.data(), out_.size() - stream_.avail_out);
        } while (stream_.avail_out == 0 || (last && result != Z_STREAM_END));
        return true;
    }

  private:
    z_stream stream_{};
    bool ok_ = false;
    std::vector<unsigned char> out_ = std::vector<unsigned char>(kChunk);
};

}  // namespace

CompressedEntry::~CompressedEntry() {
    ReleaseData();
}

void CompressedEntry::ReleaseData() {
    // Swapping with an empty vector releases the capacity, which clear would keep.
    std::vector<unsigned char>().swap(memory_);
    if (spillFd_ >= 0) ::close(spillFd_);
    spillFd_ = -1;
}

void CompressedEntry::Fail(const std::string& message, int code) {
    // The first error wins: later failures change neither the message nor the code.
    if (!error_.empty()) return;
    error_ = message;
    errorCode_ = code;
    ReleaseData();
}

void CompressedEntry::Append(const unsigned char* data, std::size_t length,
                             const std::filesystem::path& spillDir) {
    // Once an entry has failed, further output is dropped. compressedSize_ counts every byte
    // appended, wherever it is held.
    if (length == 0 || !error_.empty()) return;
    compressedSize_ += length;
    // Example: 900 KiB in memory plus a 256 KiB block exceeds 1024 KiB. The memory contents are
    // written to the file first, then the block, which keeps the order.
    if (spillFd_ < 0 && memory_.size() + length <= kMemoryLimit) {
        memory_.insert(memory_.end(), data, data + length);
        return;
    }
    if (spillFd_ < 0) {
        spillFd_ = OpenAnonymousFile(spillDir);
        if (spillFd_ < 0 || !WriteAll(spillFd_, memory_.data(), memory_.size())) {
            Fail("Cannot write a temporary file in \"" + spillDir.string() +
                     "\": " + std::strerror(errno),
                 errno);
            return;
        }
        std::vector<unsigned char>().swap(memory_);
    }
    if (!WriteAll(spillFd_, data, length))
        Fail("Cannot write a temporary file in \"" + spillDir.string() +
                 "\": " + std::strerror(errno),
             errno);
}

std::int64_t CompressedEntry::Read(std::uint64_t offset, void* buffer, std::size_t length) {
    if (offset >= compressedSize_) return 0;
    // Reads are clipped to what remains, and an offset at or past the end gives 0.
    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, compressedSize_ - offset));
    if (spillFd_ < 0) {
        std::memcpy(buffer, memory_.data() + offset, length);
        return static_cast<std::int64_t>(length);
    }
    for (;;) {
        // pread leaves the descriptor's offset alone, so reads do not depend on where appends left
        // it.
        const ssize_t n = ::pread(spillFd_, buffer, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

unsigned ParallelDeflater::DefaultThreadCount() {
    // hardware_concurrency may report 0, and the clamp turns that into 1.
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
}

ParallelDeflater::ParallelDeflater(std::vector<std::filesystem::path> files, Options options)
    : files_(std::move(files)), options_(std::move(options)) {
    // The count is the requested number, or the default, but never more than the number of files
    // and never below 1. Example: 3 files with 8 requested give 3 threads and a window of 12.
    const unsigned threads = std::max(
        1u, std::min<unsigned>(options_.threads ? options_.threads : DefaultThreadCount(),
                               static_cast<unsigned>(std::max<std::size_t>(files_.size(), 1))));
    lookAhead_ = threads * kLookAheadPerThread;
    limit_ = lookAhead_;
    entries_.resize(files_.size());
    ready_.assign(files_.size(), false);
    try {
        for (unsigned i = 0; i < threads; ++i) workers_.emplace_back(&ParallelDeflater::Work, this);
    } catch (...) {
        Abort();
        for (auto& worker : workers_) worker.join();
        throw;
    }
}

ParallelDeflater::~ParallelDeflater() {
    // Aborting wakes workers that wait in NextIndex and stops unfinished files before their next
    // read. Joining then waits for them.
    Abort();
    for (auto& worker : workers_) worker.join();
}

void ParallelDeflater::Abort() {
    {
        std::lock_guard lock(mutex_);
        aborted_ = true;
    }
    // Notified after the lock is released, so woken threads do not block straight away on mutex_.
    mayStart_.notify_all();
    finished_.notify_all();
}

bool ParallelDeflater::NextIndex(std::size_t& index) {
    std::unique_lock lock(mutex_);
    // Waits while files remain and next_ has reached limit_. Each index is handed out once, in
    // increasing order.
    mayStart_.wait(lock, [&] { return aborted_ || next_ >= files_.size() || next_ < limit_; });
    if (aborted_ || next_ >= files_.size()) return false;
    index = next_++;
    return true;
}

void ParallelDeflater::Work() {
    std::size_t index = 0;
    while (NextIndex(index)) {
        auto entry = std::make_unique<CompressedEntry>();
        try {
            Compress(index, *entry);
        } catch (const std::exception& e) {  // out of memory: fail this file, not the process
            // The entry is still published below, so a writer waiting on this index is woken
            // instead of waiting forever.
            entry->Fail("Cannot compress \"" + files_[index].string() + "\": " + e.what(), ENOMEM);
        }
        {
            std::lock_guard lock(mutex_);
            // Stored under the same lock that Await reads under. The entry stays owned by the
            // deflater, so the pointer Await returns is valid while the deflater lives.
            entries_[index] = std::move(entry);
            ready_[index] = true;
        }
        finished_.notify_all();
    }
}

void ParallelDeflater::Compress(std::size_t index, CompressedEntry& entry) {
    const auto& path = files_[index];
    const auto fail = [&](const char* what) {
        entry.Fail(std::string(what) + " \"" + path.string() + "\": " + std::strerror(errno),
                   errno);
    };
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return fail("Cannot open");
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return fail("Cannot read");
    // The mtime is taken from the open descriptor, so it belongs to the file actually read.
    entry.mtime_ = info.st_mtime;

    Deflater deflater(options_.level);
    if (!deflater.ok()) {
        entry.Fail("Cannot start compressing \"" + path.string() + "\"", ENOMEM);
        return;
    }
    std::vector<unsigned char> input(kChunk);
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto sink = [&](const unsigned char* data, std::size_t length) {
        entry.Append(data, length, options_.spillDir);
    };
    for (;;) {
        // Checked before each read; a stopped file ends with ECANCELED.
        if (aborted_) {
            entry.Fail("Compressing was stopped", ECANCELED);
            return;
        }
        const ssize_t n = ReadSome(file.get(), input.data(), input.size());
        if (n < 0) return fail("Cannot read");
        // Reaching end of file with no bytes read means an empty file. It is marked stored and
        // never fed to deflate, and its crc stays the crc32 of no bytes, which is 0.
        if (n == 0 && entry.size_ == 0) {
            entry.stored_ = true;  // an empty file: nothing to compress
            break;
        }
        const auto length = static_cast<std::size_t>(n);
        crc = crc32(crc, input.data(), static_cast<uInt>(length));
        entry.size_ += length;
        // The last call has n == 0, so it finishes the stream with no new input.
        if (!deflater.Feed(input.data(), length, n == 0, sink)) {
            entry.Fail("Cannot compress \"" + path.string() + "\"", EIO);
            return;
        }
        // Append may have failed while writing the temporary file, so reading stops.
        if (!entry.error_.empty()) return;
        if (n == 0) break;
    }
    entry.crc_ = static_cast<std::uint32_t>(crc);
}

CompressedEntry* ParallelDeflater::Await(std::size_t index,
                                         const std::function<bool()>& stillWanted) {
    std::unique_lock lock(mutex_);
    // The writer's position pulls the window along, so workers never wait for a file
    // the writer has already passed.
    if (limit_ < index + lookAhead_) {
        limit_ = index + lookAhead_;
        mayStart_.notify_all();
    }
    while (!ready_[index]) {
        if (aborted_) return nullptr;
        // A timed wait polls stillWanted even when no notification comes. The callback runs
        // without the lock. A null result means aborted or no longer wanted; a returned entry may
        // still carry an error.
        finished_.wait_for(lock, std::chrono::milliseconds(50));
        if (ready_[index]) break;
        lock.unlock();
        const bool wanted = !stillWanted || stillWanted();
        lock.lock();
        if (!wanted) return nullptr;
    }
    return entries_[index].get();
}

}  // namespace zelvanto::platform::zip
