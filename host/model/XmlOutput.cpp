/*
 * Writes bytes to files through a 1 MiB buffer and builds XML on top of them. OutputFile owns a
 * descriptor and its buffer; Write and Put drain the buffer when the next bytes would overflow it,
 * and Append joins a scratch file onto the end. XmlOutput keeps a stack of open element names and
 * leaves the last start tag open, so that Close can still choose between "/>" and an end tag.
 * Attribute and text values pass through Escaped, which keeps valid UTF-8 and puts U+FFFD in place
 * of each byte that does not start a well-formed sequence.
 */
#include "XmlOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace modelhost {

namespace {

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at `p`, or 0 when it is not one.
std::size_t Utf8Length(const unsigned char* p, const unsigned char* end) {
    const unsigned char c = p[0];
    const auto left = static_cast<std::size_t>(end - p);
    // Lead bytes C0 and C1 can only start overlong two-byte forms, so the range starts at C2; F5
    // to FF and lone continuation bytes fall through to 0.
    if (c >= 0xC2 && c <= 0xDF) return left >= 2 && IsContinuation(p[1]) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !IsContinuation(p[1]) || !IsContinuation(p[2])) return 0;
        if (c == 0xE0 && p[1] < 0xA0) return 0;   // overlong
        if (c == 0xED && p[1] >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !IsContinuation(p[1]) || !IsContinuation(p[2]) || !IsContinuation(p[3]))
            return 0;
        if (c == 0xF0 && p[1] < 0x90) return 0;   // overlong
        if (c == 0xF4 && p[1] >= 0x90) return 0;  // beyond U+10FFFF
        return 4;
    }
    return 0;
}

// The bytes that stand for themselves in an attribute value.
constexpr auto kPlain = [] {
    std::array<bool, 256> plain{};
    // 0x7F is counted as plain; bytes from 0x80 up are never plain, so they reach the UTF-8 check
    // in Escaped.
    for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = true;
    for (char c : {'&', '<', '>', '"'}) plain[static_cast<unsigned char>(c)] = false;
    return plain;
}();

// A newline followed by a run of tabs: Break takes a prefix of it for each indent and Puts single
// tabs for depths beyond the run.
constexpr std::string_view kTabs =
    "\n\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";

}  // namespace

OutputFile::OutputFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {
    buffer_.reserve(kBufferSize);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), buffer_(std::move(other.buffer_)) {
    // Giving up the descriptor keeps the moved-from object's destructor from closing it.
    other.fd_ = -1;
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
}

OutputFile OutputFile::Create(const std::filesystem::path& path) {
    // O_TRUNC empties a file already at the path; O_CLOEXEC keeps the descriptor out of child
    // processes.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw XmiError("Cannot write the XMI file \"" + path.string() + "\"");
    return OutputFile(fd, path);
}

OutputFile OutputFile::Scratch(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (fd < 0) {
        // File systems without unnamed files: a named one, unlinked at once.
        std::string name = (folder / ".xmi-scratch-XXXXXX").string();
        // mkostemp replaces the X's in `name` in place, so the unlink below removes the file it
        // created; the open descriptor keeps the data reachable.
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(name.c_str());
    }
    if (fd < 0)
        throw XmiError("Cannot write the XMI file: no scratch file in \"" + folder.string() + "\"");
    // The folder is kept as the path, so error messages about a scratch file name its folder.
    return OutputFile(fd, folder);
}

void OutputFile::Fail(const char* what) const {
    throw XmiError(std::string("Cannot write the XMI file \"") + path_.string() + "\": " + what +
                   " (" + std::strerror(errno) + ")");
}

void OutputFile::Drain() {
    const char* data = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
        // write may take fewer bytes than asked; the loop advances by what was taken until the
        // buffer is empty.
        const ssize_t n = ::write(fd_, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Fail never returns, so a negative count never reaches the pointer arithmetic.
            Fail("write failed");
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

void OutputFile::Append(OutputFile& scratch) {
    // Both buffers are drained first: the scratch file then holds all its bytes, and this file's
    // earlier bytes are already in place ahead of those appended.
    scratch.Drain();
    Drain();
    // The kernel copies between the files where it can, without passing the bytes through.
    const off_t size = ::lseek(scratch.fd_, 0, SEEK_END);
    off_t from = 0;
    while (size > 0 && from < size) {
        const ssize_t n = ::copy_file_range(scratch.fd_, &from, fd_, nullptr,
                                            static_cast<std::size_t>(size - from), 0);
        // A refusal or zero count ends the fast path; the read-and-write loop below continues from
        // the offset the kernel reached.
        if (n <= 0) break;
    }
    if (from == size) return;
    if (::lseek(fd_, 0, SEEK_END) < 0) Fail("cannot append");
    if (::lseek(scratch.fd_, from, SEEK_SET) < 0) scratch.Fail("cannot read back");
    for (;;) {
        // The buffer, empty after Drain, is borrowed as the read buffer and cut back to the count
        // read before each Drain.
        buffer_.resize(kBufferSize);
        const ssize_t n = ::read(scratch.fd_, buffer_.data(), kBufferSize);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) scratch.Fail("cannot read back");
        buffer_.resize(static_cast<std::size_t>(n));
        if (n == 0) break;
        Drain();
    }
}

void OutputFile::Close() {
    Drain();
    if (::close(fd_) != 0) {
        // The descriptor is cleared before Fail so the destructor does not close it a second time.
        fd_ = -1;
        Fail("close failed");
    }
    fd_ = -1;
}

void XmlOutput::Declaration() {
    out_.Write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    // With something already written, the first Break starts a new line instead of dropping its
    // newline.
    anyWritten_ = true;
}

void XmlOutput::FinishStart() {
    if (startOpen_) out_.Put('>');
    startOpen_ = false;
}

void XmlOutput::Break(int depth) {
    if (!indent_) return;
    const std::size_t tabs = static_cast<std::size_t>(depth);
    // At depth 2 the line is "\n\t\t"; without anything written yet the newline is dropped so the
    // file does not begin with a blank line.
    const std::string_view line = tabs < kTabs.size() ? kTabs.substr(0, tabs + 1) : kTabs;
    out_.Write(anyWritten_ ? line : line.substr(1));
    for (std::size_t i = kTabs.size() - 1; i < tabs; ++i) out_.Put('\t');
}

XmlOutput& XmlOutput::Open(std::string_view name) {
    FinishStart();
    // Open first closes the parent's start tag with '>', then indents the new element at the
    // current depth.
    Break(Depth());
    out_.Put('<');
    out_.Write(name);
    stack_.emplace_back(name);
    startOpen_ = true;
    anyWritten_ = true;
    return *this;
}

XmlOutput& XmlOutput::Attr(std::string_view name, std::string_view value) {
    out_.Put(' ');
    out_.Write(name);
    out_.Write("=\"");
    Escaped(value);
    out_.Put('"');
    return *this;
}

XmlOutput& XmlOutput::Attr(std::string_view name, std::int64_t value) {
    char digits[24];
    // 24 characters hold any int64, the longest being 20 with its minus sign.
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return Attr(name, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void XmlOutput::Close() {
    // An element still waiting for '>' has no children, so it closes itself as "/>".
    if (startOpen_) {
        out_.Write("/>");
        startOpen_ = false;
    } else {
        // The element is still on the stack, so its end tag is indented one level less than Depth.
        Break(Depth() - 1);
        out_.Write("</");
        out_.Write(stack_.back());
        out_.Put('>');
    }
    stack_.pop_back();
}

void XmlOutput::Element(std::string_view name, std::string_view text) {
    Open(name);
    // The text follows the start tag on the same line and the end tag follows the text, with no
    // Break between them.
    FinishStart();
    Escaped(text);
    out_.Write("</");
    out_.Write(name);
    out_.Put('>');
    stack_.pop_back();
}

void XmlOutput::Raw(std::string_view xml) {
    FinishStart();
    out_.Write(xml);
    anyWritten_ = true;
}

void XmlOutput::Fragment(std::string_view xml) {
    FinishStart();
    std::size_t pos = 0;
    while (pos < xml.size()) {
        std::size_t end = xml.find('\n', pos);
        if (end == std::string_view::npos) end = xml.size();
        std::string_view line = xml.substr(pos, end - pos);
        // CR LF lines lose their CR; without indentation their leading tabs go too.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (indent_) {
            Break(Depth());
        } else {
            while (!line.empty() && line.front() == '\t') line.remove_prefix(1);
        }
        out_.Write(line);
        anyWritten_ = true;
        // A final newline ends the loop without producing an empty last line.
        pos = end + 1;
    }
}

void XmlOutput::Include(OutputFile& scratch) {
    FinishStart();
    out_.Append(scratch);
    anyWritten_ = true;
}

void XmlOutput::CloseAll() {
    while (!stack_.empty()) Close();
}

void XmlOutput::Escaped(std::string_view text) {
    // `run` marks the start of plain bytes not yet written; flush writes them in one piece before
    // any replacement.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    const auto* run = p;
    auto flush = [&](const unsigned char* upTo) {
        if (upTo > run)
            out_.Write(std::string_view(reinterpret_cast<const char*>(run),
                                        static_cast<std::size_t>(upTo - run)));
    };
    while (p < end) {
        const unsigned char c = *p;
        if (kPlain[c]) {
            ++p;
            continue;
        }
        flush(p);
        std::size_t step = 1;
        switch (c) {
            case '&':
                out_.Write("&amp;");
                break;
            case '<':
                out_.Write("&lt;");
                break;
            case '>':
                out_.Write("&gt;");
                break;
            case '"':
                out_.Write("&quot;");
                break;
            case '\r':
                // EA keeps line breaks as one LF: CR LF and a lone CR alike.
                if (p + 1 < end && p[1] == '\n') step = 2;
                out_.Write("&#xA;");
                break;
            case '\n':
                out_.Write("&#xA;");
                break;
            case '\t':
                out_.Write("&#x9;");
                break;
            default:
                if (c < 0x20) {
                    // Control characters other than tab, LF and CR are each written as one space.
                    out_.Put(' ');  // not a character XML 1.0 can carry
                } else if (const std::size_t n = Utf8Length(p, end)) {
                    step = n;
                    out_.Write(std::string_view(reinterpret_cast<const char*>(p), n));
                } else {
                    // Three bytes of U+FFFD replace one unreadable byte; the scan resumes at the
                    // next byte.
                    out_.Write("\xEF\xBF\xBD");
                }
        }
        p += step;
        run = p;
    }
    flush(p);
}

}  // namespace modelhost
