// Compresses a list of files with raw deflate on several threads, ahead of the thread that
// writes them into an archive in order. Results stay in memory when small and go to an
// unlinked temporary file when large, so no file is ever held whole in memory.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelvanto::platform::zip {

// One file's compressed data and what the archive's directory needs about it.
class CompressedEntry {
  public:
    CompressedEntry() = default;
    ~CompressedEntry();
    CompressedEntry(const CompressedEntry&) = delete;
    CompressedEntry& operator=(const CompressedEntry&) = delete;

    bool Stored() const { return stored_; }  // no data (an empty file)
    std::uint64_t Size() const { return size_; }
    std::uint64_t CompressedSize() const { return compressedSize_; }
    std::uint32_t Crc() const { return crc_; }
    std::time_t ModificationTime() const { return mtime_; }
    // Empty unless compressing failed; then a sentence naming the file.
    const std::string& Error() const { return error_; }
    int ErrorCode() const { return errorCode_; }

    // Copies compressed bytes from `offset`; returns how many (0 at the end), -1 on failure.
    std::int64_t Read(std::uint64_t offset, void* buffer, std::size_t length);
    // Frees the data once it has been written; the sizes and checksum stay.
    void ReleaseData();

  private:
    friend class ParallelDeflater;
    void Append(const unsigned char* data, std::size_t length,
                const std::filesystem::path& spillDir);
    void Fail(const std::string& message, int code);

    bool stored_ = false;
    std::uint64_t size_ = 0;
    std::uint64_t compressedSize_ = 0;
    std::uint32_t crc_ = 0;
    std::time_t mtime_ = 0;
    std::string error_;
    int errorCode_ = 0;
    std::vector<unsigned char> memory_;
    int spillFd_ = -1;
};

class ParallelDeflater {
  public:
    struct Options {
        int level = 6;
        unsigned threads = 0;            // 0: one per processor, at most 8
        std::filesystem::path spillDir;  // where large results go while they wait
    };

    ParallelDeflater(std::vector<std::filesystem::path> files, Options options);
    // Stops the workers and waits for them.
    ~ParallelDeflater();
    ParallelDeflater(const ParallelDeflater&) = delete;
    ParallelDeflater& operator=(const ParallelDeflater&) = delete;

    // Waits until file `index` is compressed (or has failed), calling `stillWanted` now and
    // then while it waits; returns nullptr when that answers false.
    CompressedEntry* Await(std::size_t index, const std::function<bool()>& stillWanted);
    void Abort();

    static unsigned DefaultThreadCount();

  private:
    void Work();
    bool NextIndex(std::size_t& index);
    void Compress(std::size_t index, CompressedEntry& entry);

    std::vector<std::filesystem::path> files_;
    Options options_;
    std::size_t lookAhead_;

    std::mutex mutex_;
    std::condition_variable mayStart_;
    std::condition_variable finished_;
    std::vector<std::unique_ptr<CompressedEntry>> entries_;
    std::vector<bool> ready_;
    std::size_t next_ = 0;
    std::size_t limit_ = 0;             // workers start no file at or beyond this index
    std::atomic<bool> aborted_{false};  // also read by workers while they compress
    std::vector<std::thread> workers_;
};

}  // namespace zelvanto::platform::zip
