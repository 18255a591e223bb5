/*
 * Parses property text into key and value pairs under the "log4d." prefix and applies them to a
 * logger hierarchy. ParseLines keeps only the prefixed keys, with the prefix removed, in the order
 * they appear. TConfiguration first applies the global keys, then the rootLogger and logger.NAME
 * lines. It creates each appender the first time a logger names it, sets its layout and options,
 * checks its error handler and then activates it.
 */
#include "platform/log/PropertyConfigurator.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Text.h"

namespace zelvanto::platform::log {

namespace {

constexpr std::string_view kPrefix = "log4d.";

// Strips spaces, tabs, CR and LF from both ends, so CR LF line ends and padding around '='
// disappear; text made only of whitespace gives an empty view.
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

using TProperties = std::vector<std::pair<std::string, std::string>>;

// Example: "  log4d.threshold = WARN\r\n" yields ("threshold", "WARN"). A line with no '=' throws
// even when its key would have been dropped, and repeated keys are all kept in text order.
TProperties ParseLines(std::string_view text) {
    TProperties properties;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        // Once no LF remains, this was the last line; npos + 1 would wrap to 0 and substr would
        // return the whole text again, so the rest is set empty instead.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#' || line.front() == '!') continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos)
            throw ELogConfigError("Invalid log property line \"" + std::string(line) + "\"");
        const std::string_view key = Trim(line.substr(0, eq));
        // A key that has another prefix, or that is exactly "log4d." or shorter, is skipped
        // without an error.
        if (key.size() <= kPrefix.size() || !SameText(key.substr(0, kPrefix.size()), kPrefix))
            continue;
        properties.emplace_back(std::string(key.substr(kPrefix.size())),
                                std::string(Trim(line.substr(eq + 1))));
    }
    return properties;
}

bool StartsWithText(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// The name is trimmed before the lookup, but the error message quotes the text as it was given.
TLogLevel ParseLevel(std::string_view name) {
    const auto level = LevelFromName(Trim(name));
    if (!level) throw ELogConfigError("Unknown log level \"" + std::string(name) + "\"");
    return *level;
}

// Holds the parsed lines of one Configure call and the appenders built so far, so a name shared by
// several loggers yields one shared appender.
class TConfiguration {
  public:
    TConfiguration(TLogHierarchy& hierarchy, TProperties properties)
        : FHierarchy(hierarchy), FProperties(std::move(properties)) {}

    // Two passes: threshold and loggerFactory take effect before any logger, wherever they stand
    // in the text. Logger lines then apply in text order, and a repeated key applies again each
    // time.
    void Apply() {
        for (const auto& [key, value] : FProperties) ApplyGlobal(key, value);
        for (const auto& [key, value] : FProperties) {
            // 7 is the length of "logger."; the rest of the key, with its case kept, is the logger
            // name.
            if (SameText(key, "rootLogger"))
                ApplyLogger(FHierarchy.Root(), value);
            else if (StartsWithText(key, "logger."))
                ApplyLogger(FHierarchy.GetLogger(key.substr(7)), value);
        }
    }

  private:
    // Keys not handled here, such as configDebug, are ignored. The factory name is compared
    // case-sensitively, unlike the keys.
    void ApplyGlobal(const std::string& key, const std::string& value) {
        if (SameText(key, "threshold"))
            FHierarchy.SetThreshold(ParseLevel(value));
        else if (SameText(key, "loggerFactory") && value != "TLogDefaultLoggerFactory")
            throw ELogConfigError("Unknown logger factory \"" + value + "\"");
    }

    // The value is a LEVEL followed by comma-separated appender names. An empty level, as in
    // ",A1", leaves the logger's level unchanged, and empty names between commas are skipped.
    // Example: "INFO, A1,,A2" sets INFO and adds A1 and A2.
    void ApplyLogger(TLogLogger& logger, std::string_view value) {
        const auto comma = value.find(',');
        const std::string_view level = Trim(value.substr(0, comma));
        if (!level.empty()) logger.SetLevel(ParseLevel(level));
        std::string_view names =
            comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1);
        while (!names.empty()) {
            const auto next = names.find(',');
            const std::string_view name = Trim(names.substr(0, next));
            if (!name.empty()) logger.AddAppender(AppenderNamed(std::string(name)));
            names = next == std::string_view::npos ? std::string_view{} : names.substr(next + 1);
        }
    }

    // The cache lookup by name is case-sensitive, while the appender.NAME key is found
    // case-insensitively through Value. The new appender is activated only after all its options
    // are set, and it is cached so later loggers share it.
    std::shared_ptr<TLogAppender> AppenderNamed(const std::string& name) {
        if (const auto found = FAppenders.find(name); found != FAppenders.end())
            return found->second;
        const std::string prefix = "appender." + name;
        const std::string* className = Value(prefix);
        if (!className) throw ELogConfigError("The log appender \"" + name + "\" has no class");
        if (*className != "TLogRollingFileAppender")
            throw ELogConfigError("Unknown log appender class \"" + *className + "\"");
        auto appender = std::make_shared<TLogRollingFileAppender>(name);
        SetAppenderOptions(*appender, prefix + ".");
        appender->ActivateOptions();
        FAppenders.emplace(name, appender);
        return appender;
    }

    // A layout is built only when appender.NAME.layout is present; without one, FormatEvent writes
    // the bare message. Layout options arrive with their prefix removed:
    // appender.A1.layout.pattern becomes "pattern".
    void SetAppenderOptions(TLogAppender& appender, const std::string& prefix) {
        const std::string layoutKey = prefix + "layout";
        if (const std::string* layoutClass = Value(layoutKey)) {
            if (*layoutClass != "TLogPatternLayout")
                throw ELogConfigError("Unknown log layout class \"" + *layoutClass + "\"");
            auto layout = std::make_unique<TLogPatternLayout>();
            for (const auto& [key, value] : FProperties)
                if (StartsWithText(key, layoutKey + "."))
                    layout->SetOption(key.substr(layoutKey.size() + 1), value);
            appender.SetLayout(std::move(layout));
        }
        // Only this one handler class is accepted. Naming it changes nothing, because every
        // rolling appender already owns one.
        if (const std::string* handler = Value(prefix + "errorHandler");
            handler && *handler != "TLogOnlyOnceErrorHandler")
            throw ELogConfigError("Unknown log error handler \"" + *handler + "\"");
        for (const auto& [key, value] : FProperties) {
            if (!StartsWithText(key, prefix)) continue;
            const std::string option = key.substr(prefix.size());
            // Sub-keys containing a dot, and the layout and errorHandler keys, were handled above.
            // Everything else goes to the appender, which ignores names it does not know.
            if (option.find('.') != std::string::npos || SameText(option, "layout") ||
                SameText(option, "errorHandler"))
                continue;
            // An ELogConfigError passes through unchanged. Other std::exception failures, such as
            // std::stoi given "x", are rethrown as an ELogConfigError that names the key and the
            // value.
            try {
                appender.SetOption(option, value);
            } catch (const ELogConfigError&) {
                throw;
            } catch (const std::exception&) {
                throw ELogConfigError("Invalid value \"" + value + "\" of the log property \"" +
                                      key + "\"");
            }
        }
    }

    // Case-insensitive linear scan. The pointer points into FProperties and lives as long as this
    // object; nullptr means that no line has the key.
    const std::string* Value(std::string_view key) const {
        const std::string* found = nullptr;
        for (const auto& [name, value] : FProperties)
            if (SameText(name, key)) found = &value;  // the last line of a key wins
        return found;
    }

    TLogHierarchy& FHierarchy;
    TProperties FProperties;
    std::map<std::string, std::shared_ptr<TLogAppender>> FAppenders;
};

}  // namespace

// The lines are parsed before ResetConfiguration, so a line without '=' throws while the hierarchy
// is still untouched. Errors found while applying, such as an unknown level, surface after the
// reset.
void TLogPropertyConfigurator::Configure(TLogHierarchy& hierarchy, std::string_view properties) {
    TConfiguration configuration(hierarchy, ParseLines(properties));
    hierarchy.ResetConfiguration();
    configuration.Apply();
}

}  // namespace zelvanto::platform::log
