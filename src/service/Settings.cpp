/*
 * Loads and saves the user's INI-file settings and fetches the service configuration over HTTP.
 * The constructor writes a file of new-file defaults when none exists, then LoadConfig reads every
 * key back. The values written into a new file differ from those used for a key missing from an
 * existing file. The setters for user name, password and proxy call ResetConfigs, which picks the
 * first entries that LoadAvailableConfigs loaded. GetHttpClient builds each request's client,
 * getting the OAuth2 token first when that is on. GetConfigXML uses such a client to fetch the
 * document that LoadAvailableConfigs parses into the process, run-type and authority lists.
 */
#include "service/Settings.h"

#include <algorithm>
#include <filesystem>

#include "BuildSettings.h"
#include "base/FailedRequest.h"
#include "base/Globals.h"
#include "base/Logger.h"
#include "base/Utils.h"
#include "platform/Text.h"
#include "platform/win/OwnFolders.h"
#include "platform/win/Paths.h"
#include "platform/win/Version.h"
#include "platform/win/WinError.h"
#include "service/OAuth2.h"
#include "service/ServiceAddress.h"

namespace zelvanto {

// Null until assigned; GetHttpClient and the rest of this file do not read it.
std::unique_ptr<TSettings> ZelvantoSettings;

namespace {

constexpr const char* IniFileName = "EAZelvantoAddin.ini";
// Every save writes this version, so after the first SaveConfig, LoadConfig reads both password
// and secret through ReadSecret.
constexpr std::int32_t WrittenEncryptionVersion = 2;

constexpr const char* DefaultUrlPostFix = "zelvanto-executor/";
constexpr const char* DefaultPropertiesFile = "C:\\temp\\SampleApplication.1.properties";
constexpr const char* DefaultHistoryFile = "C:\\temp\\SampleApplication.1.versiehistorie.xls";
// A new file gets "informatiemodel" in its stereotypes and only "openid" as scope. An existing
// file that lacks those keys gets MissingKeyStereotypes and MissingKeyScope instead.
constexpr const char* NewFileStereotypes =
    "toepassing,application,informatiemodel,basismodel,base,koppelvlak,product,proces,service";
constexpr const char* MissingKeyStereotypes =
    "toepassing,application,basismodel,base,koppelvlak,product,proces,service";
constexpr std::int32_t DefaultTimeOutInSeconds = 600;
constexpr std::int32_t DefaultRetryInterval = 3;
constexpr const char* NewFileResultsPath = "%appdata%\\TessivarSolutions\\EAZelvantoAddin\\Results";
constexpr const char* DefaultGrantType = "auth2Code";
constexpr const char* NewFileScope = "openid";
constexpr const char* MissingKeyScope = "openid profile email";
constexpr const char* DefaultIP = "127.0.0.1";
constexpr std::int32_t DefaultPort = 8157;

// Callers return the value named in `used` after this warning.
void WarnMalformed(const std::string& fileName, std::string_view ident, std::string_view used) {
    Log().Warn("The value of " + std::string(ident) + " in " + fileName + " is not valid; using " +
               std::string(used));
}

}  // namespace

TSettings::TSettings() {
    const std::string fileName = GetRoamingFolderPath() + "/" + IniFileName;
    // Checked before the TCryptingIni object is made; the result decides below whether a file of
    // defaults is written first.
    const bool fileExists = std::filesystem::exists(fileName);
    FIniFile = std::make_unique<TCryptingIni>(fileName);
    FIniFile->UseInternalVersion(build::IniCipherKey);
    // Both section names must be set before SaveConfig and LoadConfig, which use them for every
    // key.
    FAppSectionName = "app-settings";
    FOAuth2SectionName = "oauth2-settings";
    // The folder holds the secrets and the log: the user's alone, also when it already existed.
    platform::win::MakePrivateFolder(GetRoamingFolderPath());
    // A new file gets the new-file values saved and then read back by LoadConfig. Its
    // encryptionVersion is therefore WrittenEncryptionVersion from the start.
    if (!fileExists) {
        SetNewFileValues();
        SaveConfig();
    }
    LoadConfig();
    // Read once here; GetHttpClient sends both as request headers.
    FAddInVersion = GetAddInVersion();
    FOSVersion = platform::win::GetOsProductName();
}

TSettings::~TSettings() = default;

// Sets every field that SaveConfig writes; the constructor saves them at once.
void TSettings::SetNewFileValues() {
    FZelvantoURL = build::DefaultServiceUrl;
    FUrlPostFix = DefaultUrlPostFix;
    FUsername.clear();
    FPassword.clear();
    FDefaultProcessName.clear();
    FDefaultProperties.clear();
    FDefaultPropertiesFilePath = DefaultPropertiesFile;
    FDefaultHistoryFilePath = DefaultHistoryFile;
    FZelvantoStereotypes = NewFileStereotypes;
    FTimeOutInSeconds = DefaultTimeOutInSeconds;
    FRetryInterval = DefaultRetryInterval;
    FResultsPath = NewFileResultsPath;
    FModelDocpath.clear();
    FProxy.clear();
    FIncludeDiagrams = false;
    FUseOAuth2 = false;
    FAuthURL.clear();
    FTokenURL.clear();
    FRedirectURL.clear();
    FGrantType = DefaultGrantType;
    FScope = NewFileScope;
    FClientId.clear();
    FSecret.clear();
    FSSL = false;
    FIP = DefaultIP;
    FPort = DefaultPort;
}

// Reads the key as text from the app section only, so a non-numeric value can be told apart from a
// missing one. A missing key yields the default's text, which parses. For example,
// timeOutInSeconds=abc logs a warning and yields 600.
std::int32_t TSettings::ReadIntegerText(std::string_view Ident, std::int32_t Default) const {
    const std::string text = FIniFile->ReadString(FAppSectionName, Ident, std::to_string(Default));
    std::int32_t value = 0;
    if (platform::TryStrToInt(text, value)) return value;
    WarnMalformed(FIniFile->FileName(), Ident, std::to_string(Default));
    return Default;
}

// Works like ReadIntegerText for booleans, also in the app section only. A missing key reads as
// "True" or "False", and a text that TryStrToBool refuses yields Default with a warning.
bool TSettings::ReadBooleanText(std::string_view Ident, bool Default) const {
    const std::string text =
        FIniFile->ReadString(FAppSectionName, Ident, Default ? "True" : "False");
    bool value = false;
    if (platform::TryStrToBool(text, value)) return value;
    WarnMalformed(FIniFile->FileName(), Ident, Default ? "True" : "False");
    return Default;
}

// An enciphered value that fails to convert becomes empty with a warning instead of aborting the
// whole load. The default passed for a missing key is also empty.
std::string TSettings::ReadSecret(std::string_view Section, std::string_view Ident) const {
    try {
        return FIniFile->ReadEncryptedString(Section, Ident, "");
    } catch (const EConvertError&) {
        WarnMalformed(FIniFile->FileName(), Ident, "an empty value");
        return "";
    }
}

void TSettings::LoadConfig() {
    const std::string& app = FAppSectionName;
    const std::string& oauth2 = FOAuth2SectionName;
    TCryptingIni& ini = *FIniFile;
    // Read first: it tells how the secrets are stored.
    const std::int32_t encryptionVersion = ini.ReadInteger(app, "encryptionVersion", 0);

    FZelvantoURL = ini.ReadString(app, "zelvantoURL", build::DefaultServiceUrl);
    FUrlPostFix = ini.ReadString(app, "urlPostFix", DefaultUrlPostFix);
    FUsername = ini.ReadString(app, "username", "");
    // A file without encryptionVersion reads as 0 and holds the password as plain text; any
    // positive version holds it enciphered. A negative version leaves FPassword as it was.
    if (encryptionVersion == 0)
        FPassword = ini.ReadString(app, "password", "");
    else if (encryptionVersion > 0)
        FPassword = ReadSecret(app, "password");
    FDefaultProcessName = ini.ReadString(app, "defaultProcessName", "");
    FDefaultProperties = ini.ReadString(app, "defaultProperties", "");
    FDefaultPropertiesFilePath =
        ini.ReadString(app, "defaultPropertiesFilePath", DefaultPropertiesFile);
    FDefaultHistoryFilePath = ini.ReadString(app, "defaultHistoryFilePath", DefaultHistoryFile);
    FZelvantoStereotypes = ini.ReadString(app, "zelvantoStereotypes", MissingKeyStereotypes);
    // These two keys and includeDiagrams go through the checked readers, so a malformed value
    // falls back to the default with a warning. The other integer and boolean keys use ReadInteger
    // and ReadBool directly.
    FTimeOutInSeconds = ReadIntegerText("timeOutInSeconds", DefaultTimeOutInSeconds);
    FRetryInterval = ReadIntegerText("retryInterval", DefaultRetryInterval);
    // A missing resultsPath reads as empty, while a new file stores NewFileResultsPath.
    FResultsPath = ini.ReadString(app, "resultsPath", "");
    FModelDocpath = ini.ReadString(app, "modelDocPath", "");
    FProxy = ini.ReadString(app, "proxy", "");
    // A missing includeDiagrams reads as true, although a new file stores false.
    FIncludeDiagrams = ReadBooleanText("includeDiagrams", true);

    FUseOAuth2 = ini.ReadBool(oauth2, "useOAuth2", false);
    FAuthURL = ini.ReadString(oauth2, "authURL", "");
    FTokenURL = ini.ReadString(oauth2, "tokenURL", "");
    FRedirectURL = ini.ReadString(oauth2, "redirectURL", "");
    FGrantType = ini.ReadString(oauth2, "grantType", DefaultGrantType);
    FScope = ini.ReadString(oauth2, "scope", MissingKeyScope);
    FClientId = ini.ReadString(oauth2, "clientId", "");
    // The secret is enciphered only from version 2 on, so a version-1 file still holds it as plain
    // text while its password is enciphered.
    FSecret = encryptionVersion >= 2 ? ReadSecret(oauth2, "secret")
                                     : ini.ReadString(oauth2, "secret", "");
    FSSL = ini.ReadBool(oauth2, "ssl", false);
    FIP = ini.ReadString(oauth2, "ip", DefaultIP);
    FPort = ini.ReadInteger(oauth2, "port", DefaultPort);
}

void TSettings::SaveConfig() {
    const std::string& app = FAppSectionName;
    const std::string& oauth2 = FOAuth2SectionName;
    TCryptingIni& ini = *FIniFile;
    ini.WriteString(app, "zelvantoURL", FZelvantoURL);
    ini.WriteString(app, "urlPostFix", FUrlPostFix);
    ini.WriteString(app, "username", FUsername);
    // Password and secret are always written enciphered, which matches the encryptionVersion
    // written below.
    ini.WriteEncryptedString(app, "password", FPassword);
    ini.WriteString(app, "defaultProcessName", FDefaultProcessName);
    ini.WriteString(app, "defaultProperties", FDefaultProperties);
    ini.WriteString(app, "defaultPropertiesFilePath", FDefaultPropertiesFilePath);
    ini.WriteString(app, "defaultHistoryFilePath", FDefaultHistoryFilePath);
    ini.WriteString(app, "zelvantoStereotypes", FZelvantoStereotypes);
    ini.WriteInteger(app, "timeOutInSeconds", FTimeOutInSeconds);
    ini.WriteInteger(app, "retryInterval", FRetryInterval);
    ini.WriteString(app, "resultsPath", FResultsPath);
    ini.WriteString(app, "modelDocPath", FModelDocpath);
    ini.WriteString(app, "proxy", FProxy);
    // Written as the text "-1" or "0"; LoadConfig reads it back through ReadBooleanText.
    ini.WriteString(app, "includeDiagrams", FIncludeDiagrams ? "-1" : "0");
    ini.WriteInteger(app, "encryptionVersion", WrittenEncryptionVersion);

    ini.WriteBool(oauth2, "useOAuth2", FUseOAuth2);
    ini.WriteString(oauth2, "authURL", FAuthURL);
    ini.WriteString(oauth2, "tokenURL", FTokenURL);
    ini.WriteString(oauth2, "redirectURL", FRedirectURL);
    ini.WriteString(oauth2, "grantType", FGrantType);
    ini.WriteString(oauth2, "scope", FScope);
    ini.WriteString(oauth2, "clientId", FClientId);
    ini.WriteEncryptedString(oauth2, "secret", FSecret);
    ini.WriteBool(oauth2, "ssl", FSSL);
    ini.WriteString(oauth2, "ip", FIP);
    ini.WriteInteger(oauth2, "port", FPort);
    ini.UpdateFile();
}

// A URL read by LoadConfig is stored as read, without this call.
void TSettings::SetZelvantoURL(std::string_view Url) {
    FZelvantoURL = IncludeTrailingSlash(Url);
}

// Compared before assigning, so setting the same user name again keeps the chosen default process
// and run type.
void TSettings::SetUsername(std::string_view Username) {
    const bool changed = FUsername != Username;
    FUsername = Username;
    if (changed) ResetConfigs();
}

void TSettings::SetPassword(std::string_view Password) {
    const bool changed = FPassword != Password;
    FPassword = Password;
    if (changed) ResetConfigs();
}

void TSettings::SetProxy(std::string_view Proxy) {
    const bool changed = FProxy != Proxy;
    FProxy = Proxy;
    if (changed) ResetConfigs();
}

// With no loaded configuration both defaults become empty. For example, releases "R1" and "R2"
// make the default process "R1".
void TSettings::ResetConfigs() {
    FDefaultProcessName = FAvailableProcesses.empty() ? "" : FAvailableProcesses.front();
    FDefaultProperties = FAvailableProperties.empty() ? "" : FAvailableProperties.front().Name;
}

// Converted on each read; FResultsPath keeps the stored text, so SaveConfig writes it back
// unchanged.
std::string TSettings::GetResultsPath() const {
    return platform::win::StoredPathToFileSystem(FResultsPath);
}

std::string TSettings::GetModelDocPath() const {
    return platform::win::StoredPathToFileSystem(FModelDocpath);
}

// Each part starts at 0, so a part the call does not set shows as 0 in the dotted text.
std::string TSettings::GetAddInVersion() {
    int major = 0, minor = 0, release = 0, build = 0;
    GetModuleVersion(nullptr, major, minor, release, build);
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(release) +
           "." + std::to_string(build);
}

// Service access: the HTTP client factory and the configuration request.

namespace {

// In milliseconds, as passed to the client's time-out setters.
constexpr std::int32_t DefaultResponseTimeout = 5000;
constexpr std::int32_t ConnectAndSendTimeout = 5000;
constexpr const char* MissingCredentialsText =
    "Please configure your username and password in the Zelvanto SaaS Settings dialog first";
constexpr const char* CommunicationErrorText = "Error communicating with Zelvanto SaaS; ";
constexpr const char* InvalidCredentialsText = "Invalid username and/or password";

// A missing child yields empty text, so a run type without desc or project still gets its entry.
std::string ChildText(const platform::xml::TXmlNode& node, std::string_view child) {
    const platform::xml::TXmlNode found = node.SelectSingleNode(child);
    return found ? found.Text() : std::string();
}

}  // namespace

std::unique_ptr<platform::http::HttpClient> TSettings::GetHttpClient(std::string_view UserName,
                                                                     std::string_view Password,
                                                                     std::int32_t Timeout) {
    // The token comes first: the login may be interactive and raises when it gets none.
    std::string token;
    // With OAuth2 on but no login object, this throws before any client is built.
    if (FUseOAuth2) {
        if (!OAuth2Authentication) throw platform::Exception("OAuth2 login is not available");
        token = OAuth2Authentication->GetAccessToken(*this);
    }
    // These headers are set for both login kinds.
    auto client = std::make_unique<platform::http::HttpClient>();
    client->SetCustomHeader("OS-Version", FOSVersion);
    client->SetCustomHeader("EA-Version", EAVersion);
    client->SetCustomHeader("AddIn-Version", FAddInVersion);
    // With OAuth2 on, UserName and Password are ignored.
    if (FUseOAuth2)
        client->SetBearerToken(token);
    else
        client->SetCredentials(std::string(UserName), std::string(Password));
    client->SetConnectionTimeout(ConnectAndSendTimeout);
    client->SetSendTimeout(ConnectAndSendTimeout);
    client->SetResponseTimeout(Timeout);
    client->SetFollowRedirects(true);
    if (!FProxy.empty()) client->SetProxy(FProxy);
    return client;
}

// The overloads without credentials use the stored user name and password. Those without Timeout
// use DefaultResponseTimeout, which is 5000 ms.
std::unique_ptr<platform::http::HttpClient> TSettings::GetHttpClient(std::string_view UserName,
                                                                     std::string_view Password) {
    return GetHttpClient(UserName, Password, DefaultResponseTimeout);
}

std::unique_ptr<platform::http::HttpClient> TSettings::GetHttpClient(std::int32_t Timeout) {
    return GetHttpClient(FUsername, FPassword, Timeout);
}

std::unique_ptr<platform::http::HttpClient> TSettings::GetHttpClient() {
    return GetHttpClient(FUsername, FPassword, DefaultResponseTimeout);
}

platform::xml::TXmlDocument TSettings::GetConfigXML() {
    // Checked even with OAuth2 on, where the credentials are not sent; when either is empty, no
    // request is made.
    if (FUsername.empty() || FPassword.empty()) throw platform::Exception(MissingCredentialsText);
    const std::string url = ServiceAddress(*this, "config");
    // Neither the URL's nor the proxy's user information reaches the log.
    const std::string failure = FailedRequestText("Error getting config XML from ", url, FProxy);
    // Declared outside the try, so a response with any status reaches the checks below. Building
    // the client is inside the try, so a std::exception it raises is logged and rethrown as a
    // communication error, like a failed send.
    platform::http::HttpResponse response;
    try {
        auto client = GetHttpClient();
        client->SetUserAgent(std::string(platform::http::HttpClient::DefaultUserAgent));
        response = client->Get(url);
    } catch (const std::exception& error) {
        Log().Error(failure, error);
        throw platform::Exception(CommunicationErrorText + std::string(error.what()));
    }
    if (response.StatusCode == 200) {
        // Parsed from the raw bytes in the encoding the document declares; a body that does
        // not parse leaves the document empty.
        platform::xml::TXmlDocument document;
        document.Load(response.Body);
        return document;
    }
    // A 401 gets its own user message. Any other non-200 status raises the communication text with
    // the code; for example, 503 gives "HTTP status code: 503".
    if (response.StatusCode == 401) {
        Log().Error(WithHttpStatus(failure + "; " + InvalidCredentialsText, response.StatusCode,
                                   THttpStatusForm::AfterSemicolon));
        throw platform::Exception(InvalidCredentialsText);
    }
    const std::string code = std::to_string(response.StatusCode);
    Log().Error(WithHttpStatus(failure, response.StatusCode, THttpStatusForm::AfterSemicolon));
    throw platform::Exception(CommunicationErrorText + std::string("HTTP status code: ") + code);
}

void TSettings::LoadAvailableConfigs() {
    // Cleared before the request, so when GetConfigXML raises, the lists stay empty rather than
    // stale.
    FAvailableProcesses.clear();
    FAvailableProperties.clear();
    FAuthorities.clear();
    const platform::xml::TXmlDocument document = GetConfigXML();
    // Release names come from release elements anywhere in the document, in document order; the
    // first one is what ResetConfigs picks.
    for (const auto& release : document.SelectNodes("//release/name"))
        FAvailableProcesses.push_back(release.Text());
    // Each runtype element adds one entry named by its name child. The entry owns the TRuntypeInfo
    // built from name, desc and project.
    for (const auto& runType : document.SelectNodes("//runtype")) {
        std::string name = ChildText(runType, "name");
        auto info = std::make_unique<TRuntypeInfo>(name, ChildText(runType, "desc"),
                                                   ChildText(runType, "project"));
        FAvailableProperties.push_back(TRuntypeEntry{std::move(name), std::move(info)});
    }
    // FOwner is not cleared above, so a document without an owner element keeps the previous
    // owner.
    if (const auto owner = document.SelectSingleNode("/*/owner")) FOwner = owner.Text();
    for (const auto& authority : document.SelectNodes("/*/authorities/authority"))
        FAuthorities.push_back(authority.Text());
}

// A linear scan; for example, "Admin" matches a loaded "ADMIN".
bool TSettings::HasAuthority(std::string_view Authority) const {
    return std::any_of(FAuthorities.begin(), FAuthorities.end(), [&](const std::string& entry) {
        return platform::SameText(entry, Authority);
    });
}

}  // namespace zelvanto
