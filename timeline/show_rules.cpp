#include "timeline/show_rules.h"

#include "platform/platform.h"

bool IsFinish(const char* name)
{
    return name && PlatformCompareNoCase(name, kFinishName) == 0;
}

bool EndsShow(const char* name)
{
    return name && (IsFinish(name) || std::strstr(name, kEndProductMark) != nullptr);
}

std::string DataFile(const std::string& folder, const char* name)
{
    return (folder.empty() ? std::string(kDataFolder) : folder) + "/" + name;
}
