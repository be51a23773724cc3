#include "formatsettings.h"

namespace platform {

namespace {
// Read and replaced on the user-interface thread only.
TFormatSettings& settings()
{
    static TFormatSettings instance;
    return instance;
}
} // namespace

const TFormatSettings& DefaultFormatSettings()
{
    return settings();
}

void SetDefaultFormatSettings(const TFormatSettings& value)
{
    settings() = value;
}

} // namespace platform
