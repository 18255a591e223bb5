// One job's own copy of the settings: taken when the job is made, so later changes in the
// settings dialog do not reach it. Values that identify the user's file (user name, model
// documentation root, OAuth2) come from the settings file; the rest from the source.
#pragma once

#include "service/Settings.h"

namespace zelvanto {

class TJobSettings : public TSettings {
  public:
    // Reads the settings file (the inherited constructor), then copies the source's values
    // directly into the fields: no setter runs and nothing is written to the file.
    explicit TJobSettings(const TSettings& Settings);
    ~TJobSettings() override = default;

    // The settings object the copy was made from; borrowed.
    const TSettings& SourceSettings() const { return *FSettings; }

  private:
    const TSettings* FSettings;
};

}  // namespace zelvanto
