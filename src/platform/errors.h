// Exceptions raised by the platform layer. Messages are user-facing (Brazilian Portuguese) and
// carry the offending value, so the host's error service can show them as they are.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

//! A failure that ends the current action: bad input, a table in the wrong state.
class EPlatformError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

//! A text that is not a number, a date or a time of the expected form.
class EConvertError : public EPlatformError
{
public:
    using EPlatformError::EPlatformError;
};

//! A table operation that cannot be done: unknown field, wrong state, packet that does not fit.
class EDatabaseError : public EPlatformError
{
public:
    using EPlatformError::EPlatformError;
};

} // namespace platform
