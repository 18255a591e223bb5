// Configures a logger hierarchy from property lines ("log4d.rootLogger=INFO,ROOT", ...).
#pragma once

#include <string_view>

#include "platform/Exception.h"
#include "platform/log/LogLogger.h"

namespace zelvanto::platform::log {

// A configuration that names an unknown class or level, or gives an invalid value.
class ELogConfigError : public platform::Exception {
  public:
    using platform::Exception::Exception;
};

// Keys, all under the prefix "log4d.":
//   threshold=LEVEL, rootLogger=LEVEL[,APPENDER...], logger.NAME=LEVEL[,APPENDER...],
//   appender.NAME=TLogRollingFileAppender, appender.NAME.OPTION=VALUE,
//   appender.NAME.layout=TLogPatternLayout, appender.NAME.layout.OPTION=VALUE,
//   appender.NAME.errorHandler=TLogOnlyOnceErrorHandler,
//   configDebug=BOOL, loggerFactory=TLogDefaultLoggerFactory.
// Lines starting with "#" or "!" and blank lines are skipped. The hierarchy's previous
// configuration is dropped first; appenders are activated once all options are set.
class TLogPropertyConfigurator {
  public:
    static void Configure(TLogHierarchy& hierarchy, std::string_view properties);
};

}  // namespace zelvanto::platform::log
