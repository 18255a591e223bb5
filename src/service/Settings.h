// The add-in's settings: the INI file of the user (sections "app-settings" and
// "oauth2-settings") together with the service configuration loaded from the service.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/RuntypeInfo.h"
#include "platform/http/HttpClient.h"
#include "platform/xml/XmlDocument.h"
#include "service/CryptingIni.h"

namespace zelvanto {

// One entry of AvailableProperties: a run type's name and the run type, which the list owns.
struct TRuntypeEntry {
    std::string Name;
    std::unique_ptr<TRuntypeInfo> Info;
};
using TRuntypeList = std::vector<TRuntypeEntry>;
using TStringList = std::vector<std::string>;

class TSettings {
  public:
    // Reads the INI file, creating its folder and a file with the defaults first when there is
    // none. Raises when the file cannot be created.
    TSettings();
    virtual ~TSettings();
    TSettings(const TSettings&) = delete;
    TSettings& operator=(const TSettings&) = delete;

    // Reads every key into the fields. A malformed timeOutInSeconds, retryInterval,
    // includeDiagrams or enciphered value yields the key's missing-key value, with a warning
    // naming the key in the log.
    void LoadConfig();
    // Writes every field to the file: the whole file goes to a new file beside it, which
    // replaces the old one. A refused write leaves the old file as it was and raises
    // platform::win::EIniFileException naming the file.
    void SaveConfig();

    // A new HTTP client for one service request, which the caller owns: the "OS-Version",
    // "EA-Version" and "AddIn-Version" headers, a bearer token (UseOAuth2, which may run the
    // login and raises when it gets no token) or else a pre-emptive Basic credential,
    // connect and send time-outs of 5000 ms, the response time-out `Timeout` in ms,
    // redirects followed, and the proxy when one is set.
    std::unique_ptr<platform::http::HttpClient> GetHttpClient(std::string_view UserName,
                                                              std::string_view Password,
                                                              std::int32_t Timeout);
    std::unique_ptr<platform::http::HttpClient> GetHttpClient(std::string_view UserName,
                                                              std::string_view Password);
    std::unique_ptr<platform::http::HttpClient> GetHttpClient(std::int32_t Timeout);
    std::unique_ptr<platform::http::HttpClient> GetHttpClient();

    // The service configuration (filled from the service): clears the lists, fetches the
    // configuration and fills them in document order. An error passes on, leaving them empty.
    void LoadAvailableConfigs();
    // Whether Authorities holds `Authority`, ignoring case.
    bool HasAuthority(std::string_view Authority) const;

    const TStringList& AvailableProcesses() const { return FAvailableProcesses; }
    const TRuntypeList& AvailableProperties() const { return FAvailableProperties; }
    const std::string& Owner() const { return FOwner; }
    const TStringList& Authorities() const { return FAuthorities; }

    const std::string& ZelvantoURL() const { return FZelvantoURL; }
    // Stores the URL ending in "/".
    void SetZelvantoURL(std::string_view Url);
    const std::string& Username() const { return FUsername; }
    // The next three store the value and, when it differs from the held one, reset the
    // default process and processing mode to the first of the loaded configuration.
    void SetUsername(std::string_view Username);
    const std::string& Password() const { return FPassword; }
    void SetPassword(std::string_view Password);
    const std::string& Proxy() const { return FProxy; }
    void SetProxy(std::string_view Proxy);

    const std::string& DefaultProcessName() const { return FDefaultProcessName; }
    void SetDefaultProcessName(std::string value) { FDefaultProcessName = std::move(value); }
    const std::string& DefaultProperties() const { return FDefaultProperties; }
    void SetDefaultProperties(std::string value) { FDefaultProperties = std::move(value); }
    const std::string& DefaultPropertiesFilePath() const { return FDefaultPropertiesFilePath; }
    void SetDefaultPropertiesFilePath(std::string value) {
        FDefaultPropertiesFilePath = std::move(value);
    }
    const std::string& DefaultHistoryFilePath() const { return FDefaultHistoryFilePath; }
    void SetDefaultHistoryFilePath(std::string value) {
        FDefaultHistoryFilePath = std::move(value);
    }
    const std::string& ZelvantoStereotypes() const { return FZelvantoStereotypes; }
    void SetZelvantoStereotypes(std::string value) { FZelvantoStereotypes = std::move(value); }
    std::int32_t TimeOutInSeconds() const { return FTimeOutInSeconds; }
    void SetTimeOutInSeconds(std::int32_t value) { FTimeOutInSeconds = value; }
    std::int32_t RetryInterval() const { return FRetryInterval; }
    void SetRetryInterval(std::int32_t value) { FRetryInterval = value; }

    // The results folder as a path here: "%appdata%" (any case) expanded, "\" made "/".
    std::string ResultsPath() const { return GetResultsPath(); }
    // Stores the text as given; it is written to the file unchanged.
    void SetResultsPath(std::string value) { FResultsPath = std::move(value); }
    std::string ModelDocPath() const { return GetModelDocPath(); }
    void SetModelDocPath(std::string value) { FModelDocpath = std::move(value); }
    std::string GetResultsPath() const;
    std::string GetModelDocPath() const;
    // The two folders' texts as stored (the settings file keeps Windows path texts).
    const std::string& StoredResultsPath() const { return FResultsPath; }
    const std::string& StoredModelDocPath() const { return FModelDocpath; }

    const std::string& UrlPostFix() const { return FUrlPostFix; }
    void SetUrlPostFix(std::string value) { FUrlPostFix = std::move(value); }
    bool UseOAuth2() const { return FUseOAuth2; }
    void SetUseOAuth2(bool value) { FUseOAuth2 = value; }
    const std::string& AuthURL() const { return FAuthURL; }
    void SetAuthURL(std::string value) { FAuthURL = std::move(value); }
    const std::string& TokenURL() const { return FTokenURL; }
    void SetTokenURL(std::string value) { FTokenURL = std::move(value); }
    const std::string& RedirectURL() const { return FRedirectURL; }
    void SetRedirectURL(std::string value) { FRedirectURL = std::move(value); }
    const std::string& GrantType() const { return FGrantType; }
    void SetGrantType(std::string value) { FGrantType = std::move(value); }
    const std::string& Scope() const { return FScope; }
    void SetScope(std::string value) { FScope = std::move(value); }
    const std::string& ClientId() const { return FClientId; }
    void SetClientId(std::string value) { FClientId = std::move(value); }
    const std::string& Secret() const { return FSecret; }
    void SetSecret(std::string value) { FSecret = std::move(value); }
    bool SSL() const { return FSSL; }
    void SetSSL(bool value) { FSSL = value; }
    const std::string& IP() const { return FIP; }
    void SetIP(std::string value) { FIP = std::move(value); }
    std::int32_t Port() const { return FPort; }
    void SetPort(std::int32_t value) { FPort = value; }
    bool IncludeDiagrams() const { return FIncludeDiagrams; }
    void SetIncludeDiagrams(bool value) { FIncludeDiagrams = value; }

    // Sent as request headers.
    const std::string& AddInVersion() const { return FAddInVersion; }
    const std::string& OSVersion() const { return FOSVersion; }
    // The INI file's full path.
    const std::string& FileName() const { return FIniFile->FileName(); }

  protected:
    // Fields are open to the service-configuration operations and the job copy of the settings.
    std::unique_ptr<TCryptingIni> FIniFile;
    TStringList FAvailableProcesses;
    TRuntypeList FAvailableProperties;
    std::string FZelvantoURL;
    std::string FUsername;
    std::string FPassword;
    std::string FOwner;
    TStringList FAuthorities;
    std::string FDefaultProcessName;
    std::string FDefaultProperties;
    std::string FDefaultPropertiesFilePath;
    std::string FDefaultHistoryFilePath;
    std::string FZelvantoStereotypes;
    std::int32_t FTimeOutInSeconds = 0;
    std::int32_t FRetryInterval = 0;
    std::string FResultsPath;
    std::string FModelDocpath;
    std::string FUrlPostFix;
    std::string FProxy;
    bool FUseOAuth2 = false;
    std::string FAuthURL;
    std::string FTokenURL;
    std::string FRedirectURL;
    std::string FGrantType;
    std::string FScope;
    std::string FClientId;
    std::string FSecret;
    bool FSSL = false;
    std::string FIP;
    std::int32_t FPort = 0;
    bool FIncludeDiagrams = false;
    std::string FAppSectionName;
    std::string FOAuth2SectionName;
    std::string FAddInVersion;
    std::string FOSVersion;

    // Sets the default process and processing mode to the first loaded release and run type.
    void ResetConfigs();

  private:
    platform::xml::TXmlDocument GetConfigXML();
    static std::string GetAddInVersion();
    void SetNewFileValues();
    std::int32_t ReadIntegerText(std::string_view Ident, std::int32_t Default) const;
    bool ReadBooleanText(std::string_view Ident, bool Default) const;
    std::string ReadSecret(std::string_view Section, std::string_view Ident) const;
};

// The process-wide settings; created and freed by the library's start-up and shut-down.
extern std::unique_ptr<TSettings> ZelvantoSettings;

}  // namespace zelvanto
