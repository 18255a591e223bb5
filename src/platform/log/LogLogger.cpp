#include "platform/log/LogLogger.h"

namespace zelvanto::platform::log {

void TLogLogger::SetLevel(std::optional<TLogLevel> level) {
    std::lock_guard guard(FLock);
    FLevel = level;
}

TLogLevel TLogLogger::EffectiveLevel() const {
    for (const TLogLogger* logger = this; logger; logger = logger->FParent) {
        std::lock_guard guard(logger->FLock);
        if (logger->FLevel) return *logger->FLevel;
    }
    return TLogLevel::Debug;
}

bool TLogLogger::IsEnabledFor(TLogLevel level) const {
    return level >= FHierarchy.Threshold() && level >= EffectiveLevel() && level != TLogLevel::Off;
}

void TLogLogger::AddAppender(std::shared_ptr<TLogAppender> appender) {
    std::lock_guard guard(FLock);
    FAppenders.push_back(std::move(appender));
}

void TLogLogger::RemoveAllAppenders() {
    std::lock_guard guard(FLock);
    FAppenders.clear();
}

std::shared_ptr<TLogAppender> TLogLogger::Appender(std::string_view name) const {
    std::lock_guard guard(FLock);
    for (const auto& appender : FAppenders)
        if (appender->Name() == name) return appender;
    return nullptr;
}

void TLogLogger::Log(const TLogEvent& event) const {
    if (IsEnabledFor(event.Level)) CallAppenders(event);
}

void TLogLogger::Log(TLogLevel level, std::string_view message) const {
    if (IsEnabledFor(level)) CallAppenders(MakeLogEvent(level, FName, std::string(message)));
}

void TLogLogger::CallAppenders(const TLogEvent& event) const {
    for (const TLogLogger* logger = this; logger; logger = logger->FParent) {
        std::vector<std::shared_ptr<TLogAppender>> appenders;
        {
            std::lock_guard guard(logger->FLock);
            appenders = logger->FAppenders;
        }
        for (const auto& appender : appenders) appender->Append(event);
    }
}

TLogHierarchy::TLogHierarchy() : FRoot(std::make_unique<TLogLogger>("root", nullptr, *this)) {
    FRoot->SetLevel(TLogLevel::Debug);
}

TLogLogger& TLogHierarchy::GetLogger(std::string_view name) {
    std::lock_guard guard(FLock);
    const auto found = FLoggers.find(name);
    if (found != FLoggers.end()) return *found->second;
    auto logger = std::make_unique<TLogLogger>(std::string(name), FRoot.get(), *this);
    TLogLogger& result = *logger;
    FLoggers.emplace(std::string(name), std::move(logger));
    return result;
}

void TLogHierarchy::SetThreshold(TLogLevel level) {
    std::lock_guard guard(FLock);
    FThreshold = level;
}

TLogLevel TLogHierarchy::Threshold() const {
    std::lock_guard guard(FLock);
    return FThreshold;
}

void TLogHierarchy::ResetConfiguration() {
    SetThreshold(TLogLevel::All);
    FRoot->RemoveAllAppenders();
    FRoot->SetLevel(TLogLevel::Debug);
    std::lock_guard guard(FLock);
    for (auto& [name, logger] : FLoggers) {
        logger->RemoveAllAppenders();
        logger->SetLevel(std::nullopt);
    }
}

}  // namespace zelvanto::platform::log
