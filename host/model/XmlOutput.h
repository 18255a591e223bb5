// Streamed XML output: a file written through a buffer, and a writer of elements with
// attributes that closes them in order, indented with tabs as EA indents its XMI.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"

namespace modelhost {

class XmiError : public zelvanto::platform::Exception {
  public:
    using Exception::Exception;
};

// A file written through a buffer of its own; raises XmiError when a write fails.
class OutputFile {
  public:
    // A new file at `path`, replacing one that is there.
    static OutputFile Create(const std::filesystem::path& path);
    // A file without a name in `folder`: scratch space that goes when it is closed.
    static OutputFile Scratch(const std::filesystem::path& folder);
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    ~OutputFile();

    void Write(std::string_view text) {
        if (buffer_.size() + text.size() > kBufferSize) Drain();
        buffer_.append(text);
    }
    void Put(char c) {
        if (buffer_.size() >= kBufferSize) Drain();
        buffer_.push_back(c);
    }
    // Writes the buffer out and syncs nothing; raises when the disk refuses.
    void Flush() { Drain(); }
    // Appends all that was written to `scratch`.
    void Append(OutputFile& scratch);
    void Close();

  private:
    static constexpr std::size_t kBufferSize = 1 << 20;
    OutputFile(int fd, std::filesystem::path path);
    void Drain();
    [[noreturn]] void Fail(const char* what) const;

    int fd_ = -1;
    std::filesystem::path path_;
    std::string buffer_;
};

// Writes elements to an OutputFile; every Open needs its Close. Text is escaped for an
// attribute value as EA writes it: line breaks as "&#xA;", invalid UTF-8 as U+FFFD.
class XmlOutput {
  public:
    // `depth` is the nesting at which the first element stands, for indentation; a writer
    // that starts deeper than 0 continues a document, on a new line.
    XmlOutput(OutputFile& out, bool indent, int depth = 0)
        : out_(out), indent_(indent), base_(depth), anyWritten_(depth > 0) {}

    void Declaration();
    XmlOutput& Open(std::string_view name);
    XmlOutput& Attr(std::string_view name, std::string_view value);
    XmlOutput& Attr(std::string_view name, const char* value) {
        return Attr(name, std::string_view(value));
    }
    XmlOutput& Attr(std::string_view name, const std::string& value) {
        return Attr(name, std::string_view(value));
    }
    XmlOutput& Attr(std::string_view name, std::int64_t value);
    XmlOutput& Attr(std::string_view name, bool value) {
        return Attr(name, std::string_view(value ? "true" : "false"));
    }
    // The attribute only when the value is not empty.
    XmlOutput& AttrIf(std::string_view name, std::string_view value) {
        return value.empty() ? *this : Attr(name, value);
    }
    // An element without attributes or children.
    void Empty(std::string_view name) {
        Open(name);
        Close();
    }
    void Close();
    // An element holding only text: <name>text</name>.
    void Element(std::string_view name, std::string_view text);
    // Text that is already XML, placed as the next child.
    void Raw(std::string_view xml);
    // XML in lines indented from column 0, placed as the next child at the current depth.
    void Fragment(std::string_view xml);
    // What was written to `scratch`, placed as the next children.
    void Include(OutputFile& scratch);
    void CloseAll();
    int Depth() const { return base_ + static_cast<int>(stack_.size()); }

  private:
    void FinishStart();
    void Break(int depth);
    void Escaped(std::string_view text);

    OutputFile& out_;
    bool indent_;
    int base_;
    std::vector<std::string> stack_;
    bool startOpen_ = false;
    bool anyWritten_;
};

}  // namespace modelhost
