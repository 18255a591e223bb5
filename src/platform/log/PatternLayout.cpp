#include "platform/log/PatternLayout.h"

#include <cctype>
#include <ctime>

#include "platform/Text.h"

namespace zelvanto::platform::log {

namespace {

std::string Padded(long value, int digits) {
    std::string text = std::to_string(value);
    if (static_cast<int>(text.size()) < digits) text.insert(0, digits - text.size(), '0');
    return text;
}

std::size_t RunLength(std::string_view text, std::size_t start) {
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[start])));
    std::size_t end = start;
    while (end < text.size() && std::tolower(static_cast<unsigned char>(text[end])) ==
                                    static_cast<unsigned char>(letter))
        ++end;
    return end - start;
}

struct TDateParts {
    std::tm Local{};
    long Milliseconds = 0;
};

TDateParts SplitTime(std::chrono::system_clock::time_point time) {
    TDateParts parts;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    ::localtime_r(&seconds, &parts.Local);
    const auto sinceEpoch = time.time_since_epoch();
    parts.Milliseconds = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000);
    if (parts.Milliseconds < 0) parts.Milliseconds += 1000;
    return parts;
}

std::string WithWidth(std::string text, int width, bool leftAlign) {
    if (static_cast<int>(text.size()) >= width) return text;
    const std::string padding(width - text.size(), ' ');
    return leftAlign ? text + padding : padding + text;
}

}  // namespace

std::string FormatLogDateTime(std::string_view format, std::chrono::system_clock::time_point time) {
    const TDateParts parts = SplitTime(time);
    const std::tm& tm = parts.Local;
    std::string out;
    bool afterHour = false;
    for (std::size_t i = 0; i < format.size();) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
        if (c == '"' || c == '\'') {
            const auto close = format.find(format[i], i + 1);
            const auto end = close == std::string_view::npos ? format.size() : close;
            out.append(format.substr(i + 1, end - i - 1));
            i = end == format.size() ? end : end + 1;
            continue;
        }
        const std::size_t run = RunLength(format, i);
        const int digits = run >= 2 ? 2 : 1;
        switch (c) {
            case 'y':
                out +=
                    run >= 3 ? Padded(tm.tm_year + 1900, 4) : Padded((tm.tm_year + 1900) % 100, 2);
                break;
            case 'm':
                out += afterHour ? Padded(tm.tm_min, digits) : Padded(tm.tm_mon + 1, digits);
                afterHour = false;
                break;
            case 'd':
                out += Padded(tm.tm_mday, digits);
                break;
            case 'h':
                out += Padded(tm.tm_hour, digits);
                break;
            case 'n':
                out += Padded(tm.tm_min, digits);
                break;
            case 's':
                out += Padded(tm.tm_sec, digits);
                break;
            case 'z':
                out +=
                    run >= 3 ? Padded(parts.Milliseconds, 3) : std::to_string(parts.Milliseconds);
                break;
            default:
                out.append(format.substr(i, run));
                break;
        }
        if (c == 'h')
            afterHour = true;
        else if (std::isalpha(static_cast<unsigned char>(c)))
            afterHour = false;
        i += run;
    }
    return out;
}

std::string TLogPatternLayout::Format(const TLogEvent& event) const {
    std::string out;
    const std::string_view pattern = FPattern;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            out += pattern[i];
            continue;
        }
        ++i;
        const bool leftAlign = pattern[i] == '-';
        if (leftAlign) ++i;
        int width = 0;
        while (i < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i])))
            width = width * 10 + (pattern[i++] - '0');
        if (i == pattern.size()) break;
        std::string value;
        switch (pattern[i]) {
            case 'd':
                value = FormatLogDateTime(FDateFormat, event.Time);
                break;
            case 'p':
                value = std::string(LevelName(event.Level));
                break;
            case 'c':
                value = event.LoggerName;
                break;
            case 't':
                value = std::to_string(event.ThreadId);
                break;
            case 'm':
                value = event.Message;
                break;
            case 'n':
                value = "\r\n";
                break;
            case '%':
                value = "%";
                break;
            default:
                value = std::string("%") + pattern[i];
                break;
        }
        out += WithWidth(std::move(value), width, leftAlign);
    }
    return out;
}

void TLogPatternLayout::SetOption(std::string_view name, std::string_view value) {
    if (SameText(name, "pattern"))
        FPattern = value;
    else if (SameText(name, "dateFormat"))
        FDateFormat = value;
}

}  // namespace zelvanto::platform::log
