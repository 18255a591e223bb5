/*
 * Stores a run type's name, description and project texts, moved in.
 */
#include "base/RuntypeInfo.h"

#include <utility>

namespace zelvanto {

TRuntypeInfo::TRuntypeInfo(std::string Name, std::string Description, std::string Project)
    : FName(std::move(Name)), FDescription(std::move(Description)), FProject(std::move(Project)) {}

}  // namespace zelvanto
