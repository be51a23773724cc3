// The settings a benchmark takes from its environment, so that its short CTest run can ask for
// small sizes.
#pragma once

#include <cstdlib>

namespace bench {

//! The whole number in the environment variable name, or fallback when it is unset or empty.
inline int EnvNumber(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

} // namespace bench
