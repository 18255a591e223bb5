// Layouts turn an event into the text of one record.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/log/LogEvent.h"

namespace zelvanto::platform::log {

class TLogLayout {
  public:
    virtual ~TLogLayout() = default;
    virtual std::string Format(const TLogEvent& event) const = 0;
    // Sets a property of the configuration text ("pattern", "dateFormat"); unknown names are
    // ignored, as the configurator does for every object.
    virtual void SetOption(std::string_view name, std::string_view value) = 0;
};

// A record from a pattern of conversions: %d date and time (in DateFormat), %p level name in
// lower case, %c logger name, %t numeric thread id, %m message, %n line break (CR LF),
// %% a percent sign. A conversion may carry a width ("%-5p" pads on the right, "%5p" on the left).
class TLogPatternLayout : public TLogLayout {
  public:
    static constexpr std::string_view kDefaultPattern = "%m%n";
    static constexpr std::string_view kDefaultDateFormat = "yyyy-mm-dd hh:nn:ss,zzz";

    TLogPatternLayout() = default;
    explicit TLogPatternLayout(std::string pattern,
                               std::string dateFormat = std::string(kDefaultDateFormat))
        : FPattern(std::move(pattern)), FDateFormat(std::move(dateFormat)) {}

    std::string Format(const TLogEvent& event) const override;
    void SetOption(std::string_view name, std::string_view value) override;

    const std::string& Pattern() const { return FPattern; }
    const std::string& DateFormat() const { return FDateFormat; }

  private:
    std::string FPattern{kDefaultPattern};
    std::string FDateFormat{kDefaultDateFormat};
};

// Local date and time in a date format of the add-in's settings style: yyyy/yy year, mm/m month
// (minutes when it follows an hour), dd/d day, hh/h hour 0-23, nn/n minutes, ss/s seconds,
// zzz/z milliseconds; letters are case-insensitive, text in quotes and other characters are copied.
std::string FormatLogDateTime(std::string_view format, std::chrono::system_clock::time_point time);

}  // namespace zelvanto::platform::log
