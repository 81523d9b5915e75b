// The pilot's settings: the plan's weights by name, each with its meaning and the range it
// takes, so that they can be changed for a run without a rebuild (and searched by a tuner).
#pragma once

#include <string>
#include <vector>

#include "pilotplan.h"

namespace pilot {

struct SettingInfo {
    const char* name = "";
    int low = 0;  // the valid range, both ends included
    int high = 0;
    const char* meaning = "";
    int& (*field)(PlanWeights&) = nullptr;
};

// Every setting, in the order they are listed; the defaults are PlanWeights' own.
const std::vector<SettingInfo>& Settings();
int SettingDefault(const SettingInfo& setting);

// One line a setting: name, default, range and meaning.
std::string SettingsListing();

// Sets one setting from its text; false with a one-line message naming it when the name is
// unknown, the value is not a whole number or lies outside the setting's range.
bool ApplySetting(PlanWeights& weights, const std::string& name, const std::string& value,
                  std::string& error);
// "NAME=VALUE[,NAME=VALUE]".
bool ApplySettingList(PlanWeights& weights, const std::string& list, std::string& error);
// A file of "NAME = VALUE" lines, '#' starting a comment, blank lines ignored.
bool ApplySettingsFile(PlanWeights& weights, const std::string& path, std::string& error);

}  // namespace pilot
