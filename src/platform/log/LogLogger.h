// Named loggers under one root: a logger without a level of its own takes its parent's, and
// hands each event to its own appenders and then to its parent's.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log/LogEvent.h"
#include "platform/log/RollingFileAppender.h"

namespace zelvanto::platform::log {

class TLogHierarchy;

class TLogLogger {
  public:
    TLogLogger(std::string name, TLogLogger* parent, TLogHierarchy& hierarchy)
        : FName(std::move(name)), FParent(parent), FHierarchy(hierarchy) {}

    const std::string& Name() const { return FName; }
    TLogLogger* Parent() const { return FParent; }

    void SetLevel(std::optional<TLogLevel> level);
    // The level of this logger or of the nearest ancestor that has one.
    TLogLevel EffectiveLevel() const;
    bool IsEnabledFor(TLogLevel level) const;

    void AddAppender(std::shared_ptr<TLogAppender> appender);
    void RemoveAllAppenders();
    std::shared_ptr<TLogAppender> Appender(std::string_view name) const;

    // Writes the event when its level passes this logger and the hierarchy's threshold.
    void Log(const TLogEvent& event) const;
    void Log(TLogLevel level, std::string_view message) const;
    void Info(std::string_view message) const { Log(TLogLevel::Info, message); }
    void Warn(std::string_view message) const { Log(TLogLevel::Warn, message); }
    void Error(std::string_view message) const { Log(TLogLevel::Error, message); }

  private:
    void CallAppenders(const TLogEvent& event) const;

    std::string FName;
    TLogLogger* FParent;
    TLogHierarchy& FHierarchy;
    mutable std::mutex FLock;
    std::optional<TLogLevel> FLevel;
    std::vector<std::shared_ptr<TLogAppender>> FAppenders;
};

// The root logger (level debug until configured), the named loggers and a threshold below
// which nothing is written anywhere.
class TLogHierarchy {
  public:
    TLogHierarchy();
    TLogHierarchy(const TLogHierarchy&) = delete;
    TLogHierarchy& operator=(const TLogHierarchy&) = delete;

    TLogLogger& Root() { return *FRoot; }
    // The logger of this name, created as a child of the root on first use.
    TLogLogger& GetLogger(std::string_view name);

    void SetThreshold(TLogLevel level);
    TLogLevel Threshold() const;

    // Drops every appender and level, back to the state before configuration.
    void ResetConfiguration();

  private:
    mutable std::mutex FLock;
    TLogLevel FThreshold = TLogLevel::All;
    std::unique_ptr<TLogLogger> FRoot;
    std::map<std::string, std::unique_ptr<TLogLogger>, std::less<>> FLoggers;
};

}  // namespace zelvanto::platform::log
