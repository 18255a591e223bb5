/*
 * Copies the source settings' values into this object's own fields once, at construction, and
 * keeps a borrowed pointer to the source for SourceSettings, so the source must outlive any use of
 * it.
 */
#include "jobs/JobSettings.h"

namespace zelvanto {

TJobSettings::TJobSettings(const TSettings& Settings) : FSettings(&Settings) {
    FAvailableProcesses = Settings.AvailableProcesses();
    // Drops what the inherited constructor loaded, so the list holds only the source's entries,
    // each with its own copy of the info; a null info stays null.
    FAvailableProperties.clear();
    for (const TRuntypeEntry& entry : Settings.AvailableProperties())
        FAvailableProperties.push_back(
            {entry.Name, entry.Info ? std::make_unique<TRuntypeInfo>(*entry.Info) : nullptr});
    FZelvantoURL = Settings.ZelvantoURL();
    FUrlPostFix = Settings.UrlPostFix();
    FPassword = Settings.Password();
    FDefaultProcessName = Settings.DefaultProcessName();
    FDefaultProperties = Settings.DefaultProperties();
    FDefaultPropertiesFilePath = Settings.DefaultPropertiesFilePath();
    FDefaultHistoryFilePath = Settings.DefaultHistoryFilePath();
    FZelvantoStereotypes = Settings.ZelvantoStereotypes();
    FTimeOutInSeconds = Settings.TimeOutInSeconds();
    FRetryInterval = Settings.RetryInterval();
    FResultsPath = Settings.ResultsPath();
    FProxy = Settings.Proxy();
    FIncludeDiagrams = Settings.IncludeDiagrams();
}

}  // namespace zelvanto
